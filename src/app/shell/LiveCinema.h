// The cinema window's controller behind the owner's view of it.
#pragma once

#include "CinemaHost.h"

#include <memory>

namespace vesk {

// Passes the owner's calls straight on to the cinema window controller it owns; in the other
// direction the constructor wires the controller's page callbacks to the owner's hooks. Visibility
// and focus are worked out here from the window itself: a minimized window counts as not visible,
// and a controller without a window counts as neither visible nor focused.
class LiveCinema final : public CinemaHost {
    Q_OBJECT
public:
    explicit LiveCinema(const QUrl& start, QObject* parent = nullptr);
    ~LiveCinema() override;

    void show() override { controller_->show(); }
    void open(const QUrl& page) override { controller_->open(page); }
    bool isVisible() const override;
    bool isFocused() const override;
    QQuickWindow* window() const override { return controller_->window(); }
    void setPageZoom(double zoom) override { controller_->setPageZoom(zoom); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override {
        controller_->runJavaScript(script, std::move(done));
    }
    QCoro::Task<void> clearPageStorage() override { return controller_->clearPageStorage(); }
    void perform(Command command, const QVariant& argument) override {
        controller_->perform(command, argument);
    }
    bool validate(Command command) const override { return controller_->validate(command); }
    void setMenu(MainMenuBar* menu) override { controller_->setMenu(menu); }

    // The reference is good only while this object lives, since the controller is destroyed with
    // it.
    MainWindowController& controller() const { return *controller_; }

private:
    std::unique_ptr<MainWindowController> controller_;
};

}  // namespace vesk
