#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The desktop's notifications, as the download queue and the application
// use them: notices identified by a text of our own, with actions per
// category, sounds, removal, and a signal when the user clicks one.
//
// Callers depend on this interface; FreedesktopNotifications implements it
// over D-Bus, and tests replace it with a recording double.
class Notifications : public QObject
{
    Q_OBJECT

public:
    // The action key reported when the user clicks the notice's body.
    static constexpr auto defaultAction = "default";

    // A sound that goes with a notice, from the desktop's sound theme.
    enum class Sound {
        none,
        completed, // a download (or other long task) has finished
        failed,    // a download failed
    };

    // One button of a notice: the key reported by activated(), and its label.
    struct Action
    {
        QString identifier;
        QString title;

        bool operator==(const Action &) const = default;
    };

    // A kind of notice. Notices of a category carry its actions.
    // `desktopCategory` is the desktop's own name for this kind of event
    // (e.g. "transfer.complete"); empty for none.
    struct Category
    {
        QString identifier;
        QList<Action> actions;
        QString desktopCategory;

        bool operator==(const Category &) const = default;
    };

    struct Request
    {
        // Ours: a later request with the same identifier replaces the
        // notice, remove() takes it away, activated() reports it.
        QString identifier;
        QString title;
        // Plain text; shown as it is, whatever it holds.
        QString body;
        // A category given to setCategories(), or empty for none.
        QString category;
        Sound sound = Sound::none;

        bool operator==(const Request &) const = default;
    };

    explicit Notifications(QObject *parent = nullptr);
    ~Notifications() override;

    // Replaces the known categories.
    virtual void setCategories(const QList<Category> &categories) = 0;
    // Shows a notice at once, replacing an earlier one with the same
    // identifier. Returns at once; a notice the desktop cannot show is
    // dropped without a word.
    virtual void post(const Request &request) = 0;
    // Takes the notice with this identifier away, when there is one.
    virtual void remove(const QString &identifier) = 0;
    // Plays a sound without a notice. Silent where no sound can be played.
    virtual void playSound(Sound sound) = 0;

signals:
    // The user clicked the notice's body (action defaultAction) or one of
    // its actions.
    void activated(const QString &identifier, const QString &action);
};
