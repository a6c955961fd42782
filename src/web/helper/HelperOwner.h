// The web helper's owner: the windows with web content (the cinema with its
// trailers, the booster) that the tray program shows through the helper's
// channel. It makes each window when the program first asks for it, passes
// the pages' messages to the program and its answers back, draws the main
// menu in the cinema window. When its last window has closed and no
// download runs it tells the program so, and ends once the program closes
// the channel in answer, or when the program went away (which cancels the
// downloads): the program alone knows whether a request is already on its
// way, so a window asked for at that moment is never dropped. It keeps no settings the program
// shares: what the user chooses goes to the program, which owns them.
#pragma once

#include "menu/MainMenu.h"
#include "menu/MainMenuBar.h"
#include "wire/HelperChannel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class BoosterPageWindow;
class Downloads;
class MainWindowController;
class MenuKeys;

class HelperOwner : public QObject {
    Q_OBJECT
public:
    explicit HelperOwner(QObject* parent = nullptr);
    ~HelperOwner() override;

    // Reaches the program's channel at `path`; false when it cannot, or when
    // the socket there is not the user's own program's.
    bool connectTo(const QString& path);

signals:
    // The program closed the channel: the process may end.
    void done();

private:
    void received(const HelperWire::ToHelper& message);
    void send(const HelperWire::ToTray& message);
    void showCinema(const HelperWire::ShowCinema& request);
    void runScript(const HelperWire::RunScript& request);
    void cinemaClosed();
    void tellCinemaState();
    void showBooster();
    void tellBoosterState();
    void tellCookies();
    void wipeSiteData(int request);
    void finishIfIdle();
    QCoro::Task<void> programGone();

    MainMenu::State validate(const QString& action) const;
    // Runs a menu item or key's command here, or hands the program's own
    // commands to the program; false when nothing here takes it.
    bool route(const QString& action, const QVariant& argument, bool fromKey);
    bool cinemaFocused() const;

    QPointer<HelperSideChannel> channel_;
    QList<MainMenu::Menu> menu_;
    std::unique_ptr<MainMenuBar> menuBar_;
    std::unique_ptr<MenuKeys> keys_;
    QHash<QString, MainMenu::State> ownStates_;
    std::unique_ptr<MainWindowController> cinema_;
    std::unique_ptr<BoosterPageWindow> booster_;
    // Every download of the cinema's pages: they outlive the window.
    std::unique_ptr<Downloads> downloads_;
    // The program's messages read, and the count the last "idle" told.
    qint64 read_ = 0;
    std::optional<qint64> toldIdle_;
    bool ending_ = false;
};

}  // namespace vesk
