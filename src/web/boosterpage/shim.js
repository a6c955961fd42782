// The booster page's message shim, installed before the page's own scripts.
// The page talks to window.chrome.webview; the native side answers through
// the web channel's "push" signal, which arrives here as data.
(function () {
    "use strict";
    if (window.chrome && window.chrome.webview && window.chrome.webview.__vesk) return;
    var listeners = [];
    var queue = [];
    var bridge = null;
    if (!window.chrome) window.chrome = {};
    window.chrome.webview = {
        __vesk: true,
        postMessage: function (s) {
            try {
                var text = String(s);
                if (bridge) bridge.postMessage(text);
                else queue.push(text);
            } catch (e) {}
        },
        addEventListener: function (t, f) {
            if (t === "message" && typeof f === "function") listeners.push(f);
        },
        removeEventListener: function (t, f) {
            listeners = listeners.filter(function (g) { return g !== f; });
        }
    };
    window.__veskPush = function (s) {
        var current = listeners.slice();
        for (var i = 0; i < current.length; i++) {
            try { current[i]({ data: s }); } catch (e) {}
        }
    };
    var tries = 0;
    function connect() {
        if (typeof QWebChannel === "undefined" || !window.qt || !qt.webChannelTransport) {
            // The transport may come a moment after the document.
            if (++tries < 500) setTimeout(connect, 10);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            bridge = channel.objects.booster;
            bridge.push.connect(function (s) { window.__veskPush(s); });
            var pending = queue;
            queue = [];
            for (var i = 0; i < pending.length; i++) bridge.postMessage(pending[i]);
        });
    }
    connect();
})();
