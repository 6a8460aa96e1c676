// Delivery of a page script's messages through the application's web
// channel: channelDelivery(maxPending) gives deliver(name, body), which hands
// the body to the channel object of that name, and connect(), which connects
// to the channel of this script world (trying again for five seconds until
// the channel's transport is there). Messages made before the channel is
// ready wait, at most maxPending of them, and are delivered once it is.
function channelDelivery(maxPending) {
    var objects = null;    // the channel's objects, once connected
    var pending = [];

    function deliver(name, body) {
        if (objects) {
            var handler = objects[name];
            if (handler && typeof handler.post === 'function') handler.post(body);
            return;
        }
        if (pending.length < maxPending) pending.push([name, body]);
    }

    function connect(tries) {
        try {
            if (typeof QWebChannel === 'function' && window.qt && window.qt.webChannelTransport) {
                new QWebChannel(window.qt.webChannelTransport, function (channel) {
                    objects = channel.objects || {};
                    var waiting = pending;
                    pending = [];
                    for (var i = 0; i < waiting.length; i++) {
                        try { deliver(waiting[i][0], waiting[i][1]); } catch (e) {}
                    }
                });
                return;
            }
        } catch (e) {}
        if (tries < 100) setTimeout(function () { connect(tries + 1); }, 50);
    }

    return { deliver: deliver, connect: function () { connect(0); } };
}
