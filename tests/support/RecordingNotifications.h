#pragma once

#include "platform/Notifications.h"

#include <QStringList>

namespace TestSupport {

// Notifications that only record what they are asked to do.
class RecordingNotifications final : public Notifications
{
    Q_OBJECT

public:
    QList<Category> categories;
    QList<Request> posted;
    QStringList removed;
    QList<Sound> played;

    void setCategories(const QList<Category> &list) override { categories = list; }
    void post(const Request &request) override { posted.append(request); }
    void remove(const QString &identifier) override { removed.append(identifier); }
    void playSound(Sound sound) override { played.append(sound); }

    // The bodies of the notices posted with this title, in order.
    QStringList bodies(const QString &title) const
    {
        QStringList list;
        for (const Request &request : posted) {
            if (request.title == title)
                list << request.body;
        }
        return list;
    }
};

} // namespace TestSupport
