/*
 * Keeps typed values in a QSettings INI file and falls back to defaults held in memory. Setters
 * and remove() all go through store(), which writes, syncs and then announces a real change; typed
 * getters go through lookUp(), which hands the stored and then the registered value to one of the
 * as... readers. Both roads first pass values through fileForm(), so comparing and reading do not
 * depend on whether a value came from memory or from disk. One non-recursive mutex guards the
 * settings and the defaults, so no method may call another locking method while holding it.
 */
#include "platform/UserDefaults.h"

#include "base/SupportFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The form in which the INI file keeps a value: scalars as text, lists of
// two or more texts as lists, a list of one as its text, dates as dates.
// Reading through this form makes a value read the same before and after
// the file has been read back from disk.
QVariant fileForm(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QString:
    case QMetaType::QDateTime:
        return value;
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // The shortest text that reads back as the same double: 0.1 becomes "0.1", and 2.0 becomes
    // "2", which asInteger() accepts too.
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    // An invalid result means "no value" to the callers, so storing an empty list removes the key;
    // {"a"} becomes "a", and {"a", "b"} stays a list.
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        if (list.isEmpty())
            return {};
        if (list.size() == 1)
            return list.first();
        return list;
    }
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &element : value.toList()) {
            // A list with an element that is not text is left as it is; none of the typed readers
            // accepts it.
            if (element.typeId() != QMetaType::QString)
                return value;
            list.append(element.toString());
        }
        // Goes round once more as a string list, so the rules for none and one element hold here
        // too.
        return fileForm(QVariant(list));
    }
    default:
        return value;
    }
}

std::optional<QString> asText(const QVariant &form)
{
    if (form.typeId() == QMetaType::QString)
        return form.toString();
    return std::nullopt;
}

// Only the exact lower-case words count: "TRUE" or "1" gives no value, and the caller moves on to
// the default.
std::optional<bool> asBoolean(const QVariant &form)
{
    const std::optional<QString> text = asText(form);
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> asInteger(const QVariant &form)
{
    const std::optional<QString> text = asText(form);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Spaces around the number are allowed, but the rest must be a whole number in the 64-bit
    // range: " 42 " gives 42, while "3.5" gives no value.
    const qint64 number = text->trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<double> asReal(const QVariant &form)
{
    const std::optional<QString> text = asText(form);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double number = text->trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<QStringList> asStringList(const QVariant &form)
{
    if (form.typeId() == QMetaType::QStringList)
        return form.toStringList();
    if (form.typeId() == QMetaType::QString)
        return QStringList{form.toString()};
    return std::nullopt;
}

std::optional<QDateTime> asDate(const QVariant &form)
{
    // Text that looks like a date is not parsed; only a true date value passes, and it is returned
    // in UTC.
    if (form.typeId() == QMetaType::QDateTime && form.toDateTime().isValid())
        return form.toDateTime().toUTC();
    return std::nullopt;
}

} // namespace

namespace {

// The settings hold the proxy address and the extra arguments of the
// engine: the file is the user's only (mode 0600), made so before the first
// write, and tightened when an earlier run left it readable by others. Its
// atomic rewrites keep the mode of the file they replace.
const QString &privateSettingsFile(const QString &filePath)
{
    const QByteArray encoded = QFile::encodeName(filePath);
    if (QDir().mkpath(QFileInfo(filePath).absolutePath())) {
        // O_EXCL makes this succeed only for a new file, which then has its narrow mode from the
        // first moment. An existing file makes it fail harmlessly and is left to makePrivateFile()
        // below.
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    makePrivateFile(filePath);
    return filePath;
}

} // namespace

// The path goes through privateSettingsFile() inside the initializer because the file must exist
// with its mode before QSettings works on it.
UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(privateSettingsFile(filePath), QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults()
{
    QMutexLocker locker(&m_lock);
    m_settings->sync();
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Mivelo/Mivelo.conf");
}

UserDefaults &UserDefaults::standard()
{
    // The instance is never deleted, so the destructor's sync() does not run for it; store() has
    // already synced each write. The static's initialization runs once, even when several threads
    // arrive together.
    static UserDefaults *instance = [] {
        const QString path = standardFilePath();
        // Comes before the constructor, whose mkpath() would create a missing folder with default
        // permissions.
        makePrivateFolder(QFileInfo(path).absolutePath());
        return new UserDefaults(path);
    }();
    return *instance;
}

QString UserDefaults::filePath() const
{
    QMutexLocker locker(&m_lock);
    return m_settings->fileName();
}

void UserDefaults::registerDefaults(const QVariantHash &defaults)
{
    QMutexLocker locker(&m_lock);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariant UserDefaults::storedValue(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    return m_settings->value(key);
}

bool UserDefaults::hasStoredValue(const QString &key) const
{
    // Tests the file form rather than the raw variant, so a stored empty list counts as no value.
    return fileForm(storedValue(key)).isValid();
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    const QVariant stored = m_settings->value(key);
    // Repeats the test of hasStoredValue() because calling that here would lock the mutex twice
    // and hang. Unlike the typed getters, this returns a stored value of any type.
    if (fileForm(stored).isValid())
        return stored;
    return m_defaults.value(key);
}

// The reader decides what counts as a value of the type. With "abc" stored and 5 registered,
// integer() gets 5; with nothing registered it gets no value and returns 0.
template<typename T, typename Reader>
std::optional<T> UserDefaults::lookUp(const QString &key, Reader reader) const
{
    QVariant stored;
    QVariant registered;
    {
        // Both variants are copied under one lock, so they belong to the same moment; converting
        // them needs no lock.
        QMutexLocker locker(&m_lock);
        stored = m_settings->value(key);
        registered = m_defaults.value(key);
    }
    if (std::optional<T> value = reader(fileForm(stored)))
        return value;
    return reader(fileForm(registered));
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    return lookUp<QString>(key, asText);
}

bool UserDefaults::boolean(const QString &key) const
{
    return lookUp<bool>(key, asBoolean).value_or(false);
}

qint64 UserDefaults::integer(const QString &key) const
{
    return lookUp<qint64>(key, asInteger).value_or(0);
}

double UserDefaults::real(const QString &key) const
{
    return lookUp<double>(key, asReal).value_or(0.0);
}

std::optional<QStringList> UserDefaults::stringList(const QString &key) const
{
    return lookUp<QStringList>(key, asStringList);
}

std::optional<QDateTime> UserDefaults::date(const QString &key) const
{
    return lookUp<QDateTime>(key, asDate);
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    store(key, value);
}

void UserDefaults::setBoolean(const QString &key, bool value)
{
    store(key, value);
}

void UserDefaults::setInteger(const QString &key, qint64 value)
{
    store(key, value);
}

void UserDefaults::setReal(const QString &key, double value)
{
    store(key, value);
}

void UserDefaults::setStringList(const QString &key, const QStringList &value)
{
    store(key, value);
}

void UserDefaults::setDate(const QString &key, const QDateTime &value)
{
    store(key, value.toUTC());
}

void UserDefaults::remove(const QString &key)
{
    // An invalid variant is store()'s request to delete the key.
    store(key, QVariant());
}

void UserDefaults::store(const QString &key, const QVariant &value)
{
    const QVariant form = fileForm(value);
    {
        QMutexLocker locker(&m_lock);
        // Must be read before the write below. Only the stored value is compared, so a first write
        // emits signals even when it equals the registered default.
        const QVariant old = fileForm(m_settings->value(key));
        // The original value is written, not its form. An empty text is a valid variant and is
        // kept, unlike an empty list.
        if (form.isValid())
            m_settings->setValue(key, value);
        else
            m_settings->remove(key);
        m_settings->sync();
        // Writing the integer 3 over the text "3" changes nothing here, since both have the form
        // "3"; removing an absent key is silent too.
        if (old == form)
            return;
    }
    // Emitted after the lock is released, so a directly connected slot can read or write the store
    // without a deadlock.
    emit valueChanged(key);
    emit changed();
}
