#pragma once

#include "app/shell/InterfaceTranslation.h"
#include "browser/PageDialogBridge.h"
#include "support/ExceptionsFailTheRow.h"
#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTranslator>

namespace TestSupport {

// The offscreen platform with one 1920 × 1080 screen whose windows have
// frame margins: its configuration written into the test's temporary folder.
inline QByteArray framedOffscreenPlatform()
{
    const QString path = QDir::temp().filePath(QStringLiteral("framed-offscreen.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"windowFrameMargins": true, "screens": [{"name": "Schermo", "x": 0, "y": 0,)"
                   R"( "width": 1920, "height": 1080, "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})");
    return "offscreen:configfile=" + path.toUtf8();
}

// The Italian catalogue, which holds only the singular and plural forms of
// counted texts: views show "1 video trovato" as the application does.
struct ItalianPlurals
{
    QTranslator translator;
    explicit ItalianPlurals(QCoreApplication &application)
    {
        if (translator.load(QString::fromLatin1(InterfaceTranslation::italianCatalogue)))
            application.installTranslator(&translator);
    }
};

} // namespace TestSupport

// Test mains that give every test run folders of its own: XDG_DATA_HOME,
// XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR point into one temporary
// folder that is removed when the run ends. An exception escaping a test
// function fails its row alone (ExceptionsFailTheRow); a main of its own
// makes its test object the same way.
#define MIVELO_TEST_MAIN(TestObject)                                        \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QCoreApplication app(argc, argv);                                   \
        TestSupport::ItalianPlurals italianPlurals(app);                    \
        TestSupport::ExceptionsFailTheRow<TestObject> testObject;           \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }

// The same with a QApplication, for tests of views (run offscreen).
#define MIVELO_GUI_TEST_MAIN(TestObject)                                    \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QApplication app(argc, argv);                                       \
        TestSupport::ItalianPlurals italianPlurals(app);                    \
        TestSupport::ExceptionsFailTheRow<TestObject> testObject;           \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }

// The same with a QApplication whose offscreen windows have a frame around
// their content, as under a window manager (2 pixels on each side), so that
// frame and content positions differ as they do on a desktop.
#define MIVELO_FRAMED_GUI_TEST_MAIN(TestObject)                             \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        const QByteArray framedScreen = TestSupport::framedOffscreenPlatform(); \
        qputenv("QT_QPA_PLATFORM", framedScreen);                           \
        QApplication app(argc, argv);                                       \
        TestSupport::ItalianPlurals italianPlurals(app);                    \
        TestSupport::ExceptionsFailTheRow<TestObject> testObject;           \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }

// The same with a QApplication and shared OpenGL contexts, for tests of web
// pages shown in widgets (the browser's windows and views); the browser
// pages' dialogs ask through their scheme, as in the application.
#define MIVELO_WEB_GUI_TEST_MAIN(TestObject)                                \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);         \
        PageDialogBridge::registerScheme();                                 \
        QApplication app(argc, argv);                                       \
        TestSupport::ItalianPlurals italianPlurals(app);                    \
        TestSupport::ExceptionsFailTheRow<TestObject> testObject;           \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }

// The same with a QGuiApplication, for tests of web pages (Qt WebEngine,
// offscreen). The web engine wants shared OpenGL contexts from the start.
#define MIVELO_WEB_TEST_MAIN(TestObject)                                    \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);         \
        PageDialogBridge::registerScheme();                                 \
        QGuiApplication app(argc, argv);                                    \
        TestSupport::ExceptionsFailTheRow<TestObject> testObject;           \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }
