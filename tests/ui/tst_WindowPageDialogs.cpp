// test-options: gui
#include "support/ButtonKeys.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/browser/WindowPageDialogs.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

// What has the keys: a button's text, "field" for the prompt's field, or
// the class of anything else.
QString keysHolder()
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return QString();
    if (qobject_cast<QLineEdit *>(focused))
        return QStringLiteral("field");
    if (auto *button = qobject_cast<QAbstractButton *>(focused))
        return button->text();
    return QString::fromLatin1(focused->metaObject()->className());
}

// A window with a panel, as a browser window has one, without the web
// engine: the page's dialogs show over the panel.
struct PanelWindow
{
    PanelWindow()
    {
        window.resize(800, 560);
        panel = new QWidget(&window);
        panel->setGeometry(window.rect());
        // The page, which the alert keeps from the keys while it shows.
        auto *page = new QLineEdit(panel);
        page->setGeometry(20, 20, 300, 30);
        window.show();
    }

    QWidget window;
    QWidget *panel = nullptr;
};

PageDialogs::Alert alertOf(const QString &kind)
{
    PageDialogs::Alert alert;
    alert.messageText = QStringLiteral("example.com dice");
    alert.informativeText = QStringLiteral("Vuoi davvero lasciare la pagina?");
    alert.buttons = {QStringLiteral("OK")};
    if (kind != QLatin1String("alert"))
        alert.buttons.append(QStringLiteral("Annulla"));
    if (kind == QLatin1String("prompt"))
        alert.field = QStringLiteral("anna");
    return alert;
}

} // namespace

// A page's alert, confirm and prompt over its panel, from the keyboard:
// Return and Enter press the button that has the keys, as Space does, and
// that button wears the ring; in the prompt's field Return answers "OK".
class TestWindowPageDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DraculaTheme::apply(*qApp); }

    void returnPressesTheButtonWithTheKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<int>("answer"); // the button that closed it, -1 for none
        struct Move
        {
            QString kind;
            QStringList steps;
            QString holder;
            int answer;
        };
        const QList<Move> moves{
            {"alert", {}, "OK", 0},
            {"alert", {"T"}, "OK", 0},
            {"confirm", {}, "OK", 0},
            {"confirm", {"T"}, "Annulla", 1},
            {"confirm", {"S"}, "Annulla", 1},
            {"confirm", {"T", "T"}, "OK", 0},
            {"prompt", {}, "field", 0},
            {"prompt", {"T"}, "OK", 0},
            {"prompt", {"T", "T"}, "Annulla", 1},
            {"prompt", {"S"}, "Annulla", 1},
            {"prompt", {"S", "S"}, "OK", 0},
            {"prompt", {"T", "S"}, "field", 0},
        };
        for (const Move &move : moves) {
            for (const QString key : {"Return", "Enter", "Space"}) {
                // Space in the field types a space.
                if (move.holder == QLatin1String("field") && key == QLatin1String("Space"))
                    continue;
                QTest::addRow("%s, %s, %s: %s", qPrintable(move.kind),
                              move.steps.isEmpty() ? "as it opens" : qPrintable(move.steps.join(u' ')),
                              qPrintable(move.holder), qPrintable(key))
                    << move.kind << move.steps << key << move.holder << move.answer;
            }
        }
    }

    void returnPressesTheButtonWithTheKeys()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, holder);
        QFETCH(int, answer);
        PanelWindow window;
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        WindowPageDialogs dialogs(window.panel);
        std::optional<PageDialogs::Response> response;
        dialogs.openAlert(alertOf(kind), [&response](const PageDialogs::Response &given) { response = given; });
        const QPointer<QDialog> sheet = dialogs.alertDialog();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet && sheet->isVisible());
        QCOMPARE(keysHolder(), kind == QLatin1String("prompt") ? QStringLiteral("field") : QStringLiteral("OK"));
        if (kind == QLatin1String("prompt")) {
            auto *field = sheet->findChild<QLineEdit *>();
            QVERIFY(field);
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("bruno"));
        }
        TestSupport::tabSteps(steps);
        QCOMPARE(keysHolder(), holder);
        QCOMPARE(TestSupport::ringedButtons(sheet), holder == QLatin1String("field") ? QStringList() : QStringList{holder});
        if (key == QLatin1String("Return") && steps.size() == 1)
            TestSupport::saveScreenshot(&window.window,
                                        QStringLiteral("page-%1-keys-%2.png").arg(kind, steps.first()));
        TestSupport::pressNamedKey(key);
        QTRY_VERIFY(response.has_value());
        QCOMPARE(response->button, answer);
        if (kind == QLatin1String("prompt"))
            QCOMPARE(response->fieldText, QStringLiteral("bruno"));
        QVERIFY(!dialogs.alertDialog());
        QTRY_VERIFY(!sheet || !sheet->isVisible());
    }
};

MIVELO_GUI_TEST_MAIN(TestWindowPageDialogs)
#include "tst_WindowPageDialogs.moc"
