// The application's connection: the connection model over the tunnel
// service and the setup store, with the owner's hooks handed on to it.
#pragma once

#include "AppConnection.h"
#include "ModelBoosterConnection.h"

#include <memory>

namespace vesk {

// Owns the connection model and gives its owner one place to act on it: phase and commands go to
// the model, questions about the link go through the model's setup store. The model's hooks run
// the other way, to the functions the owner sets on this object. The booster gets its own narrower
// view over the same model, so both see one state.
class LiveConnection final : public AppConnection {
public:
    explicit LiveConnection(std::unique_ptr<ConnectionModel> model);
    ~LiveConnection() override;

    PhaseKind phase() const override { return model_->phase().kind(); }
    bool isBusy() const override { return model_->isBusy(); }
    bool needsSetup() const override { return model_->setup()->needsSetup(); }
    bool adding() const override { return model_->setup()->adding(); }
    bool hasCabinet() const override { return model_->setup()->hasCabinet(); }
    bool isCurrent(const QString& link) const override;

    void connect() override { model_->connect(); }
    void toggle() override { model_->toggle(); }
    void openCabinet() override { model_->openCabinet(); }
    void take(const QString& link, bool found, std::function<void(bool)> done) override;
    void remember(const QString& link) override;
    QCoro::Task<void> keepFresh() override;
    void setGameRoutes(const GameRoutes& routes) override { model_->setGameRoutes(routes); }

    BoosterConnection& forBooster() override { return booster_; }
    ConnectionModel* model() override { return model_.get(); }

private:
    // Must stay declared before `booster_`, which is built from a reference to this model and has
    // to be destroyed ahead of it.
    std::unique_ptr<ConnectionModel> model_;
    ModelBoosterConnection booster_;
};

}  // namespace vesk
