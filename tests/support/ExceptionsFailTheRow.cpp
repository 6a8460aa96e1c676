/*
 * Turns the exception being handled into a failure of the current test row. It must run inside a
 * catch block, because both the type lookup and the rethrow need an exception in flight.
 */
#include "support/ExceptionsFailTheRow.h"

#include <QByteArray>
#include <QTest>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace TestSupport {

namespace {

// The readable name of the type of the exception being handled.
QByteArray currentExceptionType()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return QByteArrayLiteral("an unknown type");
    int status = 0;
    char *readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QByteArray name = status == 0 && readable ? QByteArray(readable) : QByteArray(type->name());
    // __cxa_demangle allocates with malloc, hence free(); a null from a failed call is harmless
    // here.
    std::free(readable);
    return name;
}

} // namespace

void failRowWithCurrentException()
{
    QByteArray text = "An exception escaped the test: " + currentExceptionType();
    try {
        // Rethrowing is the way to reach what() here.
        throw;
    } catch (const std::exception &error) {
        text += QByteArrayLiteral(": ") + error.what();
    } catch (...) {
    }
    QTest::qFail(text.constData(), __FILE__, __LINE__);
}

} // namespace TestSupport
