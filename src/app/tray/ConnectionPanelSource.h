// What one connection panel (ConnectionPanel.qml) reads and calls: the
// connection and booster models' state turned into the panel's texts and
// visibility by ConnectionPanel's functions, the panel's own state (the
// link field's text, whether the server list is open), and its actions.
// One source lives as long as its panel; every opening starts it afresh
// (open()), so that state starts empty each time.
#pragma once

#include "ConnectionPanel.h"
#include "PanelFonts.h"
#include "ServerRows.h"
#include "tokens/SkyTextSizeKind.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

namespace vesk {

class BoosterModel;
class ConnectionModel;
class LastGameCardSource;
class LastGameImages;

class ConnectionPanelSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the connection window with its panel")
    // FINAL: no QML type can shadow them, so the panel's bindings compile
    // ahead of time.
    Q_PROPERTY(vesk::ConnectionPanel::Layout layout READ layout CONSTANT FINAL)
    Q_PROPERTY(bool fromMenuBar READ fromMenuBar NOTIFY changed FINAL)
    Q_PROPERTY(bool showsSetupScreen READ showsSetupScreen NOTIFY changed FINAL)
    Q_PROPERTY(bool replacing READ replacing NOTIFY changed FINAL)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString setupExplanation READ setupExplanation NOTIFY changed FINAL)
    Q_PROPERTY(bool found READ found NOTIFY changed FINAL)
    Q_PROPERTY(int orbPhase READ orbPhase NOTIFY changed FINAL)
    Q_PROPERTY(bool orbFailed READ orbFailed NOTIFY changed FINAL)
    Q_PROPERTY(QString word READ word NOTIFY changed FINAL)
    Q_PROPERTY(QDateTime since READ since NOTIFY changed FINAL)
    Q_PROPERTY(bool showsApproval READ showsApproval NOTIFY changed FINAL)
    Q_PROPERTY(bool showsApproveButton READ showsApproveButton NOTIFY changed FINAL)
    Q_PROPERTY(bool approvalStarting READ approvalStarting NOTIFY changed FINAL)
    Q_PROPERTY(QString approvalTitle READ approvalTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString approvalAsk READ approvalAsk NOTIFY changed FINAL)
    Q_PROPERTY(QString approvalStartingText READ approvalStartingText NOTIFY changed FINAL)
    Q_PROPERTY(bool showsMessage READ showsMessage NOTIFY changed FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    Q_PROPERTY(QStringList commands READ commands NOTIFY changed FINAL)
    Q_PROPERTY(QString serverTitle READ serverTitle NOTIFY changed FINAL)
    Q_PROPERTY(QString serverLatency READ serverLatency NOTIFY changed FINAL)
    Q_PROPERTY(bool choosing READ choosing NOTIFY choosingChanged FINAL)
    Q_PROPERTY(QString headerAction READ headerAction NOTIFY choosingChanged FINAL)
    Q_PROPERTY(vesk::ServerRows* servers READ servers CONSTANT FINAL)
    Q_PROPERTY(bool showsGames READ showsGames NOTIFY changed FINAL)
    Q_PROPERTY(bool gamesOn READ gamesOn NOTIFY changed FINAL)
    Q_PROPERTY(QString gamesNote READ gamesNote NOTIFY changed FINAL)
    Q_PROPERTY(bool showsLastGame READ showsLastGame NOTIFY changed FINAL)
    Q_PROPERTY(vesk::LastGameCardSource* lastGame READ lastGame CONSTANT FINAL)
    Q_PROPERTY(bool showsBooster READ showsBooster NOTIFY changed FINAL)
    Q_PROPERTY(bool keepOn READ keepOn NOTIFY changed FINAL)
    Q_PROPERTY(bool showsSetupLine READ showsSetupLine NOTIFY changed FINAL)
    Q_PROPERTY(QString setupLine READ setupLine NOTIFY changed FINAL)
    Q_PROPERTY(bool showsCabinet READ showsCabinet NOTIFY changed FINAL)
    Q_PROPERTY(bool showsRefresh READ showsRefresh NOTIFY changed FINAL)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed FINAL)
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged FINAL)
    Q_PROPERTY(QString addTitle READ addTitle NOTIFY addChanged FINAL)
    Q_PROPERTY(bool addQuiet READ addQuiet NOTIFY addChanged FINAL)
    Q_PROPERTY(bool adding READ adding NOTIFY addChanged FINAL)
    Q_PROPERTY(bool showsAddError READ showsAddError NOTIFY changed FINAL)
    Q_PROPERTY(QString addError READ addError NOTIFY changed FINAL)

public:
    // What the panel's buttons do beyond the models; each may be empty.
    struct Actions {
        std::function<void()> openCinema;
        std::function<void()> openBooster;
        std::function<void()> quit;
        // The approval card's button: the tunnel service's installation
        // prompt.
        std::function<void()> approve;
        // Escape: the popover goes away.
        std::function<void()> close;
    };

    // booster may be null (no games section parts that need it); images is
    // the last-game picture provider of the panel's engine (needed with a
    // booster).
    ConnectionPanelSource(ConnectionModel& model, BoosterModel* booster, LastGameImages* images,
                          bool fromMenuBar, Actions actions, QObject* parent = nullptr);
    ~ConnectionPanelSource() override;

    // Makes the module VeskShell (the panel, its parts and the last-game
    // card, with their C++ types) known to QML; once per process is enough.
    static void registerTypes();

    // The text styles the panel draws in; each follows the user's text size.
    enum class TextStyle { Title3, Headline, Body, Callout, Caption };
    Q_ENUM(TextStyle)
    // A style's size at the environment's text size.
    Q_INVOKABLE static double fontSize(vesk::ConnectionPanelSource::TextStyle style,
                                       quelt::design::SkyTextSizeKind::Size textSize);
    // Every style's size at the environment's text size, for the panel to
    // hand to its parts.
    Q_INVOKABLE static vesk::PanelFonts fontsAt(quelt::design::SkyTextSizeKind::Size textSize);

    ConnectionPanel::Layout layout() const { return {}; }
    bool fromMenuBar() const { return fromMenuBar_; }
    bool showsSetupScreen() const;
    // The setup screen holds a link offered from outside that would replace
    // the user's setup; it asks first.
    bool replacing() const;
    QString setupTitle() const;
    QString setupExplanation() const;
    bool found() const;
    int orbPhase() const;
    bool orbFailed() const;
    QString word() const;
    QDateTime since() const;
    bool showsApproval() const;
    // The card's button asks for the installation window; while that window
    // is open, or the approved service starts, it has nothing to do and is
    // not shown.
    bool showsApproveButton() const;
    // The card tells that the approved service starts, instead of asking.
    bool approvalStarting() const;
    // The card's words, the update's while the installed service is of
    // another build.
    QString approvalTitle() const;
    QString approvalAsk() const;
    QString approvalStartingText() const;
    bool showsMessage() const;
    QString message() const;
    // The commands the message asks the user to run as root (where no
    // service manager starts the tunnel service), in the message's order;
    // none when it names none. The panel shows each apart, to be selected
    // and copied into a terminal rather than typed.
    QStringList commands() const;
    Q_INVOKABLE void copyCommand(int index) const;
    QString serverTitle() const;
    QString serverLatency() const;
    bool choosing() const { return choosing_; }
    QString headerAction() const;
    ServerRows* servers() { return &servers_; }
    bool showsGames() const;
    bool gamesOn() const;
    QString gamesNote() const;
    bool showsLastGame() const;
    LastGameCardSource* lastGame() const { return lastGame_; }
    bool showsBooster() const;
    bool keepOn() const;
    bool showsSetupLine() const;
    QString setupLine() const;
    bool showsCabinet() const;
    bool showsRefresh() const;
    bool refreshEnabled() const;
    const QString& link() const { return link_; }
    void setLink(const QString& link);
    QString addTitle() const;
    bool addQuiet() const;
    bool adding() const;
    bool showsAddError() const;
    QString addError() const;

    // ---- actions ----
    // The orb (and Return).
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void setGames(bool on);
    Q_INVOKABLE void setKeepOn(bool on);
    // The server header: opens or closes the list; opening asks for fresh
    // latencies.
    Q_INVOKABLE void flipChoosing();
    // A row: an entrance's id, or the automatic choice with `isAuto`.
    Q_INVOKABLE void choose(const QString& entranceId, bool isAuto);
    Q_INVOKABLE void openCabinet();
    Q_INVOKABLE void refreshSetup();
    Q_INVOKABLE void forgetSetup();
    // A paste into the link field, whose selection runs from `start` to
    // `end`: the clipboard's text goes in by ConnectionPanel::pasted; the
    // cursor's place after it.
    Q_INVOKABLE int paste(int start, int end);
    // A paste of the X11 primary selection (a middle click) at `at`: it
    // follows the same rule, so a link still takes the whole field.
    Q_INVOKABLE int pasteSelection(int at);
    // The setup screen's submit (its button and Return in the field). While
    // it offers to replace the setup, this is the user's yes.
    Q_INVOKABLE void add();
    // An opening of the panel, with or without the footer: the panel's own
    // state starts empty (the list closed, the field blank, no offer), the
    // view is told (opened) and fresh latencies are asked for.
    void open(bool fromMenuBar);
    // Opens the setup screen holding `link`, also when a setup exists.
    void offer(const QString& link);
    // The user keeps the setup they have: back to the controls, nothing
    // changed. Too late once the new link is being checked.
    Q_INVOKABLE void keepCurrent();
    Q_INVOKABLE void openCinema();
    Q_INVOKABLE void openBooster();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void approve();
    Q_INVOKABLE void close();

    // ---- layout ----
    Q_INVOKABLE double listHeight(double rowsHeight) const {
        return ConnectionPanel::listHeight(rowsHeight);
    }
    Q_INVOKABLE bool setupLineFitsRow(double textWidth, double actionsWidth, double width) const {
        return ConnectionPanel::setupLineFitsRow(textWidth, actionsWidth, width);
    }
    Q_INVOKABLE double controlsSpacing(double natural, double room, int gaps) const {
        return ConnectionPanel::controlsSpacing(natural, room, gaps);
    }
    Q_INVOKABLE double scrolledToShow(double offset, double viewHeight, double contentHeight,
                                      double top, double bottom) const {
        return ConnectionPanel::scrolledToShow(offset, viewHeight, contentHeight, top, bottom);
    }

signals:
    void changed();
    void choosingChanged();
    void linkChanged();
    void addChanged();
    // An opening starts: the view drops its own state (focus, scrolling).
    void opened();

private:
    ConnectionPanel::ApprovalWords approvalWords() const;
    int pasteText(const QString& text, int start, int end);
    void refresh();
    ConnectionModel::PhaseKind phase() const;
    // A connect waits on a tunnel service that has not answered for a while.
    bool slowService() const;
    ConnectionPanel::SetupScreen screen() const;
    void endOffer();
    // Notes whether the setup screen shows; when it comes back because the
    // setup is gone, the field's text (that setup's link or keys) goes too.
    void followScreen();

    QPointer<ConnectionModel> model_;
    QPointer<BoosterModel> booster_;
    bool fromMenuBar_;
    Actions actions_;
    ServerRows servers_;
    LastGameCardSource* lastGame_ = nullptr;
    bool choosing_ = false;
    // A link from outside is on the setup screen.
    bool offered_ = false;
    // The setup screen showed when last looked at.
    bool screenShown_ = false;
    QString link_;
    // The add error the user has edited the field since; not shown.
    std::optional<QString> hiddenError_;
};

}  // namespace vesk
