#include "platform/WindowSystem.h"
#include "support/TestMain.h"

// Whether a start may make the window's application object: only where a
// display or a platform is named, since Qt ends the process otherwise.
class TestWindowSystem : public QObject
{
    Q_OBJECT

private slots:
    void aDisplayOrAPlatformIsNamed_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("named");
        const QStringList program{QStringLiteral("mivelo")};
        QTest::newRow("nothing, as over ssh") << QStringList() << program << false;
        QTest::newRow("X11") << QStringList{QStringLiteral("DISPLAY=:0")} << program << true;
        QTest::newRow("Wayland") << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")} << program << true;
        QTest::newRow("a platform") << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << program << true;
        QTest::newRow("empty values name nothing")
            << QStringList{QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY="), QStringLiteral("QT_QPA_PLATFORM=")}
            << program << false;
        QTest::newRow("Qt's -platform option")
            << QStringList() << QStringList{QStringLiteral("mivelo"), QStringLiteral("-platform"), QStringLiteral("offscreen")}
            << true;
        QTest::newRow("written --platform")
            << QStringList() << QStringList{QStringLiteral("mivelo"), QStringLiteral("--platform"), QStringLiteral("xcb")}
            << true;
        QTest::newRow("-platform without its value")
            << QStringList() << QStringList{QStringLiteral("mivelo"), QStringLiteral("-platform")} << false;
        QTest::newRow("an address is no platform")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=tty")}
            << QStringList{QStringLiteral("mivelo"), QStringLiteral("download"), QStringLiteral("https://a.test/platform")}
            << false;
    }

    void aDisplayOrAPlatformIsNamed()
    {
        QFETCH(QStringList, variables);
        QFETCH(QStringList, arguments);
        QFETCH(bool, named);
        QProcessEnvironment environment;
        for (const QString &variable : std::as_const(variables))
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QCOMPARE(WindowSystem::isNamed(environment, arguments), named);
    }
};

MIVELO_TEST_MAIN(TestWindowSystem)
#include "tst_WindowSystem.moc"
