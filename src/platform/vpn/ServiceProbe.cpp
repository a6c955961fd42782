#include "ServiceProbe.h"

#include "tunnel/TunnelLog.h"
#include "vpn/ServiceRequest.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace vesk::platform::ServiceProbe {

namespace Wire = quelt::TunnelWire;
using quelt::tunnelLog;

namespace {

// A service closes a connection unanswered while it hands its socket over
// or ends: asked again a moment later, the socket is either gone or served
// by a service that answers. Only one that keeps closing refuses.
constexpr int closesTolerated = 3;
constexpr int pauseAfterCloseMs = 250;

}  // namespace

QCoro::Task<Found> ask(QString socketPath, std::function<void()> slow) {
    bool toldSlow = false;
    for (int closes = 0;; ++closes) {
        auto* request = new ServiceRequest(socketPath, Wire::request(Wire::Operation::version), 0);
        QTimer slowTimer;
        slowTimer.setSingleShot(true);
        QObject::connect(&slowTimer, &QTimer::timeout, request, [&] {
            if (std::exchange(toldSlow, true)) return;
            qCInfo(tunnelLog).noquote() << "service answers slowly: still waiting for its version";
            if (slow) slow();
        });
        QObject::connect(request, &ServiceRequest::reachedService, request,
                         [&slowTimer] { slowTimer.start(slowAfterMs); });
        const std::optional<QJsonObject> answer = co_await qCoro(request, &ServiceRequest::done);
        const ServiceRequest::Ending ending = request->ending();
        slowTimer.stop();
        request->deleteLater();
        switch (ending) {
            case ServiceRequest::Ending::absent:
                co_return Found{};
            case ServiceRequest::Ending::answered: {
                // An answer that is no version (a refusal, an older wire)
                // comes from a service that runs but cannot tell its build.
                if (!answer) co_return Found{.runs = true, .report = std::nullopt};
                const auto report = Wire::versionOf(*answer);
                if (!report || report->version < Wire::buildsToldSince)
                    co_return Found{.runs = true, .report = std::nullopt};
                co_return Found{.runs = true, .report = *report};
            }
            case ServiceRequest::Ending::closed:
            case ServiceRequest::Ending::timedOut:
            case ServiceRequest::Ending::pending:
                break;
        }
        if (closes + 1 >= closesTolerated) co_return Found{.runs = true, .report = std::nullopt};
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(pauseAfterCloseMs);
        co_await pause;
    }
}

}  // namespace vesk::platform::ServiceProbe
