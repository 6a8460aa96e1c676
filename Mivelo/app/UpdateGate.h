#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

// The required-update gate: while the maker says that this build is too old
// to be used, `required` holds what is known of the update, and every way of
// giving the application work refuses (new addresses, the add sheet, the
// browser, the tool check, ...).
//
// Lives on the main thread. This class holds the state and tells observers
// when it changes; asking the maker's status document is the checker's part,
// which sets it. Without a checker the gate is never closed.
class UpdateGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<UpdateGate::Required> required READ required WRITE setRequired NOTIFY requiredChanged)

public:
    // One published release, as the status document lists it.
    struct Release
    {
        QString version;
        qint64 build = 0;
        bool critical = false;
        QString notes;

        bool operator==(const Release &) const = default;
    };

    // The update that must be installed before the application can be used.
    struct Required
    {
        QString latestVersion;
        qint64 latestBuild = 0;
        qint64 minimumBuild = 0;
        // Highest build first.
        QList<Release> releases;
        // Where the update can be downloaded by hand.
        std::optional<QUrl> download;

        bool operator==(const Required &) const = default;
    };

    explicit UpdateGate(QObject *parent = nullptr);
    ~UpdateGate() override;

    // The application's gate, made on first use.
    static UpdateGate &shared();

    const std::optional<Required> &required() const { return m_required; }
    // Notifies only when the value changes.
    void setRequired(const std::optional<Required> &required);
    // Whether a required update is pending.
    bool isClosed() const { return m_required.has_value(); }

signals:
    void requiredChanged();

private:
    std::optional<Required> m_required;
};

Q_DECLARE_METATYPE(UpdateGate::Required)
