// The self-updater behind the owner's view of it.
#pragma once

#include "Updates.h"

#include "update/Updater.h"

#include <memory>

namespace vesk {

// Owns the updater and passes the owner's calls to it, keeping a share of the settings so that the
// applied version can be read directly from them.
class LiveUpdates final : public Updates {
public:
    explicit LiveUpdates(Updater::Environment environment);

    std::optional<QString> readyVersion() const override;
    std::optional<QString> applied() const override;
    QString current() const override { return updater_->current(); }
    void start() override { updater_->start(); }
    void checkSoon() override { updater_->checkSoon(); }
    QCoro::Task<std::optional<QString>> check() override { return updater_->check(); }
    QCoro::Task<bool> apply(bool connect) override { return updater_->apply(connect); }

private:
    // Must stay declared before `updater_`: it is copied from the environment, which the next
    // initializer moves away.
    std::shared_ptr<QSettings> defaults_;
    std::unique_ptr<Updater> updater_;
};

}  // namespace vesk
