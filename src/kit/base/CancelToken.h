// Cancellation of asynchronous work. Copies share one state: cancelling any
// copy cancels them all. Cancelled work ends with its own outcome and is never
// shown to the user as an error.
#pragma once

#include <stop_token>

namespace quelt {

class CancelToken {
public:
    // A fresh token that nothing has cancelled yet. Defined out of line:
    // inlined into a caller, std::stop_source's constructor (which hands its
    // state a reference to itself while it is being made) makes GCC 12 warn
    // of a read of an uninitialised value that does not happen.
    CancelToken();
    // A token that can never be cancelled.
    static CancelToken none() { return CancelToken(std::stop_source(std::nostopstate)); }

    void cancel() const {
        auto s = source_;
        s.request_stop();
    }
    bool isCancelled() const { return source_.stop_requested(); }
    std::stop_token stopToken() const { return source_.get_token(); }

private:
    explicit CancelToken(std::stop_source s) : source_(std::move(s)) {}
    std::stop_source source_;
};

}  // namespace quelt
