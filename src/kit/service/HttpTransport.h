// The one seam through which the kit's clients send a request: a function
// from a request and a cancel token to a task of the answer or a failure.
// Production code uses live(); tests script the function on virtual time or
// point live() at a server on 127.0.0.1.
#pragma once

#include "base/CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace quelt {

struct HttpTransport {
    struct Request {
        QNetworkRequest request;  // URL and headers
        QByteArray method = "GET";
        QByteArray body;
    };

    // What came back. A reply with an HTTP status is an answer whatever the
    // status; `status` is empty only for a response that is not HTTP.
    struct Answer {
        QByteArray body;
        std::optional<int> status;
        QList<std::pair<QByteArray, QByteArray>> headers;  // as the response gave them

        bool operator==(const Answer&) const = default;
    };

    // The request brought no answer. It carries no URL and no server text,
    // so it can be logged without leaking a link.
    class Failure {
    public:
        enum class Kind {
            failed,     // no connection, TLS refused, reset, a redirect elsewhere...
            timedOut,   // no data for longer than the transfer time-out, or
                        // the whole request past its deadline
            cancelled,  // the caller's token was cancelled
        };
        static Failure failed(int networkError = 0) { return Failure(Kind::failed, networkError); }
        static Failure timedOut() { return Failure(Kind::timedOut, 0); }
        static Failure cancelled() { return Failure(Kind::cancelled, 0); }

        Kind kind() const { return kind_; }
        // QNetworkReply::NetworkError when the network layer named one.
        int networkError() const { return networkError_; }
        bool operator==(const Failure&) const = default;

    private:
        Failure(Kind kind, int networkError) : kind_(kind), networkError_(networkError) {}
        Kind kind_;
        int networkError_;
    };

    using Result = std::expected<Answer, Failure>;
    using Send = std::function<QCoro::Task<Result>(Request, CancelToken)>;

    // Set on a request to stop reading its body past this many bytes: the
    // answer then holds the first limit + 1 bytes, enough to tell that it was
    // too long without holding the rest.
    static constexpr auto bodyLimitAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 1);

    // A request ends, whatever still trickles in, after this many of its
    // transfer (idle) time-outs.
    static constexpr int deadlineFactor = 4;

    struct Options {
        // Seconds a transfer may go without data before it fails; a request's
        // own shorter transfer time-out wins.
        double idleTimeout = 15;
        // One network manager for every request sent through this transport
        // and its copies, so that later requests may reuse a connection; it
        // goes when the last copy does. Cookies and the cache stay off.
        bool shareConnections = false;
    };

    // Keeps the request within its origin whichever manager sends it: a
    // redirect elsewhere is not followed (the bearer token and the install id
    // would go with it), and no cookie is sent or kept.
    static void confineToOrigin(QNetworkRequest& request);

    // The real transport: a fresh network manager per request (no cookies,
    // no cache, nothing shared between requests, unless the options share
    // connections), redirects only within the same origin, TLS always
    // verified.
    static Send live();
    static Send live(Options options);
};

}  // namespace quelt
