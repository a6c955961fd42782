// The cinema window as the owner holds it while the window itself lives in
// the web helper: each call becomes a message, each page callback comes back
// as one. What the owner asks synchronously (is it visible, focused) is the
// helper's last report; scripts and storage clearing are answered later, and
// answered empty when the helper goes away first. A helper that died and
// was started again is asked for the window again, at the page it showed
// and with its zoom.
#pragma once

#include "CinemaHost.h"
#include "WebHelper.h"

#include <QHash>
#include <QPointer>

#include <optional>

namespace vesk {

class RemoteCinema final : public CinemaHost {
    Q_OBJECT
public:
    RemoteCinema(WebHelper& helper, const QUrl& start, QObject* parent = nullptr);
    ~RemoteCinema() override;

    void show() override;
    void open(const QUrl& page) override;
    bool isVisible() const override { return visible_; }
    bool isFocused() const override { return focused_; }
    // The window is in another process: the page's clicks arrive placed on
    // the screen already.
    QQuickWindow* window() const override { return nullptr; }
    void setPageZoom(double zoom) override;
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override;
    QCoro::Task<void> clearPageStorage() override;
    void showConnectionFromPage(std::function<void(bool)> done) override;
    // The helper validates the command again against its page.
    void perform(Command command, const QVariant& argument) override;
    void answerPush(int id, const QString& reply) override;
    bool validate(Command command) const override;
    void setMenu(MainMenuBar* menu) override;
    void commandsChanged() override { tellMenu(); }

signals:
    void storageCleared(int request);

private:
    void received(const HelperWire::CinemaNews& message);
    void helperEnded();
    void helperRestarted();
    void tellMenu();
    void answerAll();

    QPointer<WebHelper> helper_;
    QUrl start_;
    std::optional<double> zoom_;
    // The page the window showed last, as the helper told it.
    std::optional<QUrl> seen_;
    bool created_ = false;
    bool visible_ = false;
    bool focused_ = false;
    bool closed_ = false;
    QPointer<MainMenuBar> menu_;
    // The commands' states as last told, so that only a change is told.
    std::optional<HelperWire::MenuState> toldMenu_;
    int nextRequest_ = 0;
    // The answers awaited from the page (scripts and the connection
    // button), by request.
    QHash<int, std::function<void(const QVariant&)>> scripts_;
};

}  // namespace vesk
