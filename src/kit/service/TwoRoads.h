// Requests to the service's own API can travel two roads: the main road sends
// the request to its own URL, the direct road sends it to the service's
// direct-access host instead. A race starts on the remembered road and brings
// in the other after a head start, or at once when the first gives no answer
// the caller accepts; in turn, the other road is tried only when the
// remembered one gave no answer at all. The road that answered is remembered.
#pragma once

#include "RawValue.h"
#include "base/Clock.h"
#include "service/HttpTransport.h"
#include "service/Road.h"

#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

namespace quelt {

class RoadMemory;

class TwoRoads {
public:
    using Road = quelt::Road;
    static Road other(Road road) { return road == Road::main ? Road::direct : Road::main; }

    using Accept = std::function<bool(const HttpTransport::Answer&)>;

    std::shared_ptr<RoadMemory> memory;  // shared by every copy
    double headStart = 1.0;              // seconds the first road runs alone
    std::shared_ptr<Sleeper> sleeper = Sleeper::system();

    // The process-wide value: the standard memory, a head start of 1 s.
    static const TwoRoads& shared();
    // The service's direct-access API host (a build setting).
    static QString directHost();

    // Whether a request to this URL may take the direct road: https on the
    // default port to one of the service's own hosts, but not a cinema host,
    // not the direct host itself and not the exit check.
    static bool applies(const QUrl& url);
    // The URL on a road: on the direct road (when it applies) the host is
    // replaced and everything else kept.
    static QUrl url(const QUrl& url, Road road);
    static HttpTransport::Request request(const HttpTransport::Request& request, Road road);
    // Whether a road's result is an answer of the service that ends a race:
    // 304; 2xx with {"ok": true}; 4xx with a boolean "ok".
    static bool isAnswer(const HttpTransport::Answer& answer);

    // The race. Returns only when every road it started has ended; the loser
    // is cancelled as soon as an answer is accepted. Without an accepted
    // answer the main road's own outcome comes back (the direct road's never
    // does); a cancelled caller gets Failure::cancelled.
    QCoro::Task<HttpTransport::Result> fetch(HttpTransport::Request request,
                                             HttpTransport::Send send,
                                             CancelToken cancel = CancelToken::none(),
                                             Accept accept = isAnswer) const;
    // One road after the other: the other road only when the remembered one
    // brought no status from 1 to 499.
    QCoro::Task<HttpTransport::Result> inTurn(HttpTransport::Request request,
                                              HttpTransport::Send send,
                                              CancelToken cancel = CancelToken::none()) const;
};

}  // namespace quelt
