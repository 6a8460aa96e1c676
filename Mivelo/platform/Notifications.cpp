/*
 * Gives the abstract notifications interface its constructor and destructor.
 */
#include "platform/Notifications.h"

Notifications::Notifications(QObject *parent)
    : QObject(parent)
{
}

Notifications::~Notifications() = default;
