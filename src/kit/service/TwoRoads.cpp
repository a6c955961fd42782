/*
 * Sends one request over two possible roads, either as a race or one after the other. In a race
 * each road and the head start run as child tasks that report to a shared Mailbox, and the race
 * loop is its sole reader: it counts the children down, starts the second road and settles the
 * result. URLs that applies() turns down skip all this and go to the sender once, unchanged.
 * Mailbox has no lock, so a race and its children must stay on one thread.
 */
#include "service/TwoRoads.h"

#include "BuildSettings.h"
#include "service/OurSites.h"
#include "service/RoadMemory.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <stop_token>
#include <vector>

using namespace Qt::StringLiterals;

namespace quelt {

namespace {

using Result = HttpTransport::Result;
using Road = TwoRoads::Road;

// The service's envelope: the "ok" boolean of a JSON object, if any.
std::optional<bool> envelope(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const QJsonValue ok = document.object().value(u"ok"_s);
    if (!ok.isBool()) return std::nullopt;
    return ok.toBool();
}

// A status from 1 to 499: the road reached a server that spoke.
bool isReply(const Result& outcome) {
    return outcome && outcome->status && *outcome->status >= 1 && *outcome->status <= 499;
}

// What the race's child tasks report, in the order they end.
struct Event {
    bool headStartOver = false;
    Road road = Road::main;
    std::optional<Result> outcome;
};

// The race's events. A child posts as its very last step and the race is
// resumed from the event loop, never from inside the child, so a child has
// always finished by the time the race looks at its event.
class Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    void post(Event event) {
        events_.push_back(std::move(event));
        // With nobody waiting the event just stays queued and next() finds it without suspending.
        // With a wake-up already scheduled, one resume is enough, since the race drains the queue
        // before it waits again.
        if (!waiter_ || scheduled_) return;
        scheduled_ = true;
        QTimer::singleShot(0, [self = shared_from_this()] {
            self->scheduled_ = false;
            // waiter_ is cleared before the resume because the resumed race may call next() and
            // store a new handle there.
            if (auto waiter = std::exchange(self->waiter_, {})) waiter.resume();
        });
    }

    auto next() {
        struct Awaiter {
            Mailbox& box;
            bool await_ready() const { return !box.events_.empty(); }
            void await_suspend(std::coroutine_handle<> handle) { box.waiter_ = handle; }
            Event await_resume() {
                Event event = std::move(box.events_.front());
                box.events_.pop_front();
                return event;
            }
        };
        return Awaiter{*this};
    }

private:
    std::deque<Event> events_;
    std::coroutine_handle<> waiter_;
    bool scheduled_ = false;
};

QCoro::Task<void> runRoad(std::shared_ptr<Mailbox> box, Road road, HttpTransport::Request request,
                          HttpTransport::Send send, CancelToken token) {
    // This value stands if send throws, so the road still posts an event and the race's count
    // comes out right.
    Result outcome = std::unexpected(HttpTransport::Failure::failed());
    try {
        outcome = co_await send(std::move(request), token);
    } catch (...) {
        // A send that throws is a road without an answer, never a crash.
    }
    box->post(Event{false, road, std::move(outcome)});
}

QCoro::Task<void> runHeadStart(std::shared_ptr<Mailbox> box, std::shared_ptr<Sleeper> sleeper,
                               double seconds, CancelToken token) {
    co_await sleeper->sleep(seconds, token);  // a cut-short sleep ends the head start too
    box->post(Event{true, Road::main, std::nullopt});
}

}  // namespace

const TwoRoads& TwoRoads::shared() {
    static const TwoRoads roads{RoadMemory::standard(), 1.0, Sleeper::system()};
    return roads;
}

QString TwoRoads::directHost() {
    static const QString host = BuildSettings::directHost();
    return host;
}

bool TwoRoads::applies(const QUrl& url) {
    if (url.scheme().toLower() != u"https"_s) return false;
    if (url.port() != -1 && url.port() != 443) return false;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) return false;
    if (!OurSites::isOurs(host)) return false;
    if (OurSites::cinemaHosts().contains(host)) return false;
    if (host == directHost()) return false;
    return !url.path(QUrl::FullyDecoded).endsWith(u"/api/app/v1/whoami"_s);
}

QUrl TwoRoads::url(const QUrl& url, Road road) {
    if (road == Road::main || !applies(url)) return url;
    QUrl direct = url;
    direct.setHost(directHost());
    // A host setting that makes the URL invalid leaves the request on its own URL.
    return direct.isValid() ? direct : url;
}

HttpTransport::Request TwoRoads::request(const HttpTransport::Request& request, Road road) {
    if (request.request.url().isEmpty()) return request;
    HttpTransport::Request onRoad = request;
    onRoad.request.setUrl(url(request.request.url(), road));
    return onRoad;
}

bool TwoRoads::isAnswer(const HttpTransport::Answer& answer) {
    if (!answer.status) return false;
    const int status = *answer.status;
    if (status == 304) return true;
    // An empty optional is not equal to true, so a 2xx page without the envelope is turned down.
    if (status >= 200 && status <= 299) return envelope(answer.body) == true;
    // Either value of ok will do here: a 403 with ok false is the service speaking, while a 403
    // with an HTML page has no envelope and keeps the race open.
    if (status >= 400 && status <= 499) return envelope(answer.body).has_value();
    return false;
}

QCoro::Task<Result> TwoRoads::fetch(HttpTransport::Request request, HttpTransport::Send send,
                                    CancelToken cancel, Accept accept) const {
    if (request.request.url().isEmpty() || !applies(request.request.url()))
        co_return co_await send(std::move(request), std::move(cancel));

    // Copied before the first suspension: this value may be gone by then.
    const std::shared_ptr<RoadMemory> memory = this->memory;
    const std::shared_ptr<Sleeper> sleeper = this->sleeper;
    const double headStart = this->headStart;

    const Road first = memory->road();
    const Road second = other(first);
    const auto box = std::make_shared<Mailbox>();
    // Separate from the caller's token, so that the race can stop its children without cancelling
    // the caller.
    CancelToken group;  // every child task of this race
    // Passes the caller's cancellation on, at once if it has already happened.
    const std::stop_callback cancelGroup(cancel.stopToken(), [group] { group.cancel(); });

    std::vector<QCoro::Task<void>> children;
    children.push_back(runRoad(box, first, TwoRoads::request(request, first), send, group));
    children.push_back(runHeadStart(box, sleeper, headStart, group));
    int running = 2;  // children that have not reported yet
    int roadsInFlight = 1;
    bool secondStarted = false;
    std::optional<Result> kept;
    std::optional<Result> accepted;

    const auto startSecond = [&] {
        children.push_back(runRoad(box, second, TwoRoads::request(request, second), send, group));
        ++running;
        ++roadsInFlight;
        secondStarted = true;
    };

    // Each child posts exactly once, even when cancelled, so zero means that all have ended. With
    // a head start of 1 s, say the first road fails after 0.3 s: running goes from 2 to 1 and back
    // to 2 as the second road starts; its accepted answer makes it 1 and cancels the sleep, whose
    // event makes it 0.
    while (running > 0) {
        Event event = co_await box->next();
        --running;
        if (accepted) continue;  // the race is decided; only wait for the rest to end
        if (event.headStartOver) {
            if (!secondStarted && !cancel.isCancelled()) startSecond();
            continue;
        }
        --roadsInFlight;
        Result& outcome = *event.outcome;
        if (outcome && accept(*outcome)) {
            group.cancel();
            memory->remember(event.road);
            accepted = std::move(outcome);
            continue;
        }
        if (event.road == Road::main) kept = std::move(outcome);
        // There is no point in waiting out the head start once the first road has failed. If both
        // roads are done while it still sleeps, the cancel spares the caller the rest of the
        // sleep.
        if (!secondStarted && !cancel.isCancelled())
            startSecond();
        else if (roadsInFlight == 0)
            group.cancel();  // ends the head start's sleep
    }

    // Checked before the cancellation: an answer already accepted is delivered even if the caller
    // has cancelled since.
    if (accepted) co_return std::move(*accepted);
    if (cancel.isCancelled()) co_return std::unexpected(HttpTransport::Failure::cancelled());
    // Without cancellation both roads have run by now, so kept holds the main road's outcome
    // whichever went first.
    if (kept) co_return std::move(*kept);
    co_return std::unexpected(HttpTransport::Failure::failed());
}

QCoro::Task<Result> TwoRoads::inTurn(HttpTransport::Request request, HttpTransport::Send send,
                                     CancelToken cancel) const {
    if (request.request.url().isEmpty() || !applies(request.request.url()))
        co_return co_await send(std::move(request), std::move(cancel));

    const std::shared_ptr<RoadMemory> memory = this->memory;
    const Road first = memory->road();
    Result firstOutcome = co_await send(TwoRoads::request(request, first), cancel);
    if (isReply(firstOutcome) || cancel.isCancelled()) co_return firstOutcome;

    Result secondOutcome = co_await send(TwoRoads::request(request, other(first)), cancel);
    // Two failures give the first road's outcome: a 503 followed by a lost connection returns the
    // 503.
    if (!isReply(secondOutcome)) co_return firstOutcome;
    memory->remember(other(first));
    co_return secondOutcome;
}

}  // namespace quelt
