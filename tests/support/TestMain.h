#pragma once

#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

// Test mains that give every test run folders of its own: XDG_DATA_HOME,
// XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR point into one temporary
// folder that is removed when the run ends.
#define MIVELO_TEST_MAIN(TestObject)                                        \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QCoreApplication app(argc, argv);                                   \
        TestObject testObject;                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }

// The same with a QApplication, for tests of views (run offscreen).
#define MIVELO_GUI_TEST_MAIN(TestObject)                                    \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QApplication app(argc, argv);                                       \
        TestObject testObject;                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }

// The same with a QApplication and shared OpenGL contexts, for tests of web
// pages shown in widgets (the browser's windows and views).
#define MIVELO_WEB_GUI_TEST_MAIN(TestObject)                                \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);         \
        QApplication app(argc, argv);                                       \
        TestObject testObject;                                              \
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
        QGuiApplication app(argc, argv);                                    \
        TestObject testObject;                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }
