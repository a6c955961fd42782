// The trailer page posts to window.webkit.messageHandlers.qx; here that
// handler is made over the web channel, installed before the page's own
// script. Only plain data crosses: every message is copied through JSON,
// and posts made before the channel is up wait in a short queue.
(function () {
    "use strict";
    var queue = [];
    var bridge = null;
    function data(m) {
        try {
            return JSON.parse(JSON.stringify(m === undefined ? null : m));
        } catch (e) {
            return null;
        }
    }
    var qx = {
        postMessage: function (m) {
            var d = data(m);
            if (bridge) bridge.postMessage(d);
            else if (queue.length < 200) queue.push(d);
        }
    };
    Object.defineProperty(window, "webkit", {
        value: Object.freeze({messageHandlers: Object.freeze({qx: Object.freeze(qx)})}),
        writable: false,
        configurable: false
    });
    var tries = 0;
    function connect() {
        if (typeof QWebChannel === "undefined" || !window.qt || !qt.webChannelTransport) {
            // The transport may come a moment after the document.
            if (++tries < 500) setTimeout(connect, 10);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            bridge = channel.objects.trailer;
            var pending = queue;
            queue = [];
            for (var i = 0; i < pending.length; i++) bridge.postMessage(pending[i]);
        });
    }
    connect();
})();
