#pragma once

#include <QString>

// The frame of the page scripts that talk to the application through Qt's
// web channel (the page sniffer, the browser's relay): the channel's client
// script, the delivery of ChannelDelivery.js (channelDelivery()) and the
// script's own text, in one function scope so that none of them leaves a
// name in the page.
class ChannelScript
{
public:
    ChannelScript() = delete;

    // The script's text in that scope, ready to inject.
    static QString wrap(const QString &body);

    // A text file of the page scripts' resources (":/analysis/…"); empty,
    // with a warning, when it cannot be read.
    static QString resourceText(const QString &path);
};
