#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The user-defaults store: a persistent key-value store per user, kept in an
// INI file through QSettings, with defaults registered for this run of the
// application.
//
// A typed read returns the stored value when one is stored and has the type
// asked for; otherwise the registered default (when that has the type asked
// for); otherwise the type's empty value. Values are compared in the form the
// INI file keeps them (text), so a value reads the same before and after a
// restart: "3" reads as the integer 3, "true" as the Boolean true, and a text
// that is no integer reads as the default of an integer key. A list of one
// text cannot be told apart from that text in the file, so a text reads as a
// list of one; an empty list is not kept (it reads as no value).
//
// Every write or removal that changes a key emits valueChanged(key) and then
// changed(). Registering defaults emits nothing. The store may be read and
// written from any thread; signals are emitted on the writer's thread and
// reach main-thread receivers queued.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // A store kept in the INI file at `filePath` (created on first write).
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The application's store: "$XDG_CONFIG_HOME/Mivelo/Mivelo.conf".
    static UserDefaults &standard();
    static QString standardFilePath();

    QString filePath() const;

    // Registered defaults replace earlier registrations of the same keys and
    // last for the lifetime of this object; they are never written.
    void registerDefaults(const QVariantHash &defaults);

    // The raw value stored under `key`, or an invalid variant; registered
    // defaults are not looked at.
    QVariant storedValue(const QString &key) const;
    bool hasStoredValue(const QString &key) const;
    // The stored value, else the registered one, else an invalid variant.
    QVariant value(const QString &key) const;

    std::optional<QString> string(const QString &key) const;
    bool boolean(const QString &key) const;
    qint64 integer(const QString &key) const;
    double real(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    std::optional<QDateTime> date(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setReal(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void setDate(const QString &key, const QDateTime &value);
    void remove(const QString &key);

signals:
    void valueChanged(const QString &key);
    void changed();

private:
    void store(const QString &key, const QVariant &value);
    template<typename T, typename Reader>
    std::optional<T> lookUp(const QString &key, Reader reader) const;

    mutable QMutex m_lock;
    std::unique_ptr<QSettings> m_settings;
    QVariantHash m_defaults;
};
