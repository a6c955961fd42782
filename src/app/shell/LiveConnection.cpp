#include "LiveConnection.h"

namespace vesk {

LiveConnection::LiveConnection(std::unique_ptr<ConnectionModel> model)
    : model_(std::move(model)), booster_(*model_) {
    // The model calls its hooks; each forwards to the one the owner set on
    // this object at the time of the call, so the owner may set them in any
    // order. `this` outlives the model it owns.
    model_->onExitChanged = [this] {
        if (onExitChanged) onExitChanged();
    };
    model_->onConnected = [this] {
        if (onConnected) onConnected();
    };
    model_->onForgotOurs = [this] {
        if (onForgotOurs) onForgotOurs();
    };
    model_->updateFirst = [this] { return updateFirst ? updateFirst() : false; };
    model_->gamesBusy = [this] { return gamesBusy ? gamesBusy() : false; };
    model_->routesForStart = [this] { return routesForStart ? routesForStart() : noWait(); };
}

LiveConnection::~LiveConnection() {
    model_->onExitChanged = nullptr;
    model_->onConnected = nullptr;
    model_->onForgotOurs = nullptr;
    model_->updateFirst = nullptr;
    model_->gamesBusy = nullptr;
    model_->routesForStart = nullptr;
}

bool LiveConnection::isCurrent(const QString& link) const {
    return model_->setup()->profile().isCurrent(link);
}

void LiveConnection::take(const QString& link, bool found, std::function<void(bool)> done) {
    model_->setup()->take(link, found, std::move(done));
}

void LiveConnection::remember(const QString& link) {
    model_->setup()->profile().remember(link);
}

QCoro::Task<void> LiveConnection::keepFresh() {
    return model_->keepFresh();
}

}  // namespace vesk
