#pragma once

#include <QMetaObject>
#include <QObject>

namespace TestSupport {

// Fails the current test row with the text of the exception being handled
// (its type and what() where it has one).
void failRowWithCurrentException();

// The test object of a test's main: an exception that escapes a test
// function (a task awaited with TestSupport::await that threw, a helper that
// threw) fails the row it escaped from with the exception's text, and the
// following rows and functions still run. Without it Qt Test ends the whole
// program at the first such exception.
//
// Qt Test calls the test functions through the object's meta-object; this
// one is the test class's own with every call made through a guard. The
// methods, their indices and the class name are the test class's.
template<typename Test>
class ExceptionsFailTheRow final : public Test
{
public:
    const QMetaObject *metaObject() const override { return &guarded; }

private:
    static void call(QObject *object, QMetaObject::Call kind, int index, void **arguments)
    {
        try {
            Test::staticMetaObject.d.static_metacall(object, kind, index, arguments);
        } catch (...) {
            failRowWithCurrentException();
        }
    }

    static inline const QMetaObject guarded = [] {
        QMetaObject made = Test::staticMetaObject;
        made.d.static_metacall = &call;
        return made;
    }();
};

} // namespace TestSupport
