/*
 * Turns the state of the connection and booster models into the texts and flags that the QML panel
 * binds to, and hands the panel's actions back to the models or to the owner's callbacks. The
 * getters cache nothing: they work out their answer at each read, so a model change needs only
 * refresh(), which renews the server rows and announces the rest through changed and addChanged.
 * The panel's own state is the link text, the offer, the open list and the hidden error. Code that
 * changes offered_ must also bring screenShown_ up to date, because followScreen() compares
 * against it to notice a setup that went away.
 */
#include "ConnectionPanelSource.h"

#include "booster/BoosterModel.h"
#include "booster/LastGameCardSource.h"
#include "connection/ConnectionModel.h"

#include "SystemPasteboard.h"
#include "vpn/ServiceActivation.h"

#include <QClipboard>
#include <QGuiApplication>

// Made by the build from the types marked QML_ELEMENT (module VeskShell).
void qml_register_types_VeskShell();

namespace vesk {

namespace {

// An empty std::function throws when invoked, so an action the owner left out is skipped here.
void call(const std::function<void()>& action) {
    if (action) action();
}

}  // namespace

// The models are held through QPointer, which turns null when they are destroyed; that is why the
// methods below test model_ and booster_ before use.
ConnectionPanelSource::ConnectionPanelSource(ConnectionModel& model, BoosterModel* booster,
                                             LastGameImages* images, bool fromMenuBar,
                                             Actions actions, QObject* parent)
    : QObject(parent),
      model_(&model),
      booster_(booster),
      fromMenuBar_(fromMenuBar),
      actions_(std::move(actions)),
      servers_(this) {
    connect(&model, &ConnectionModel::changed, this, &ConnectionPanelSource::refresh);
    // The slow flag belongs to the tunnel and has its own signal; message() depends on it through
    // slowService().
    connect(&model.tunnel(), &DesktopTunnel::serviceSlowChanged, this,
            &ConnectionPanelSource::refresh);
    // The card needs both the booster and its pictures. With either missing lastGame_ stays null,
    // which showsLastGame() checks, and booster changes are not followed.
    if (booster && images) {
        lastGame_ = new LastGameCardSource(*booster, *images, this);
        connect(booster, &BoosterModel::lastGameChanged, this, &ConnectionPanelSource::refresh);
        connect(booster, &BoosterModel::revisionChanged, this, &ConnectionPanelSource::refresh);
    }
    // The rows are filled at once, as refresh() first runs only when a model signals or the panel
    // opens.
    servers_.set(
        ConnectionPanel::rows(model.serverChoices(), model.meter()->pings(), model.pinned()));
    // Starts from the real state: left false with no setup stored, the first refresh() would take
    // the screen for one that came back and clear the field.
    screenShown_ = showsSetupScreen();
}

ConnectionPanelSource::~ConnectionPanelSource() = default;

double ConnectionPanelSource::fontSize(TextStyle style,
                                       quelt::design::SkyTextSizeKind::Size textSize) {
    const PanelFonts fonts = PanelFonts::at(textSize);
    switch (style) {
        case TextStyle::Title3:
            return fonts.title3;
        case TextStyle::Headline:
            return fonts.headline;
        case TextStyle::Body:
            return fonts.body;
        case TextStyle::Callout:
            return fonts.callout;
        case TextStyle::Caption:
            return fonts.caption;
    }
    // Reached only by a value outside the enum, which gets the body size.
    return fonts.body;
}

PanelFonts ConnectionPanelSource::fontsAt(quelt::design::SkyTextSizeKind::Size textSize) {
    return PanelFonts::at(textSize);
}

void ConnectionPanelSource::registerTypes() {
    // A static local is initialised once, also when threads race for it, so later calls register
    // nothing again.
    static const bool once = [] {
        qml_register_types_VeskShell();
        return true;
    }();
    Q_UNUSED(once);
}

void ConnectionPanelSource::refresh() {
    if (!model_) return;
    // An add started: the next error shows whatever its text.
    if (!model_->setup()->addError()) hiddenError_.reset();
    servers_.set(
        ConnectionPanel::rows(model_->serverChoices(), model_->meter()->pings(), model_->pinned()));
    // Comes before the signals, so that bindings woken by them already read the cleared field.
    followScreen();
    emit changed();
    emit addChanged();
}

void ConnectionPanelSource::followScreen() {
    const bool shown = showsSetupScreen();
    // True only on the step from hidden to shown. A setup removed gives shown = true against
    // screenShown_ = false, so the field is cleared; the next refresh compares true with true and
    // leaves alone what the user has typed since.
    const bool back = shown && !screenShown_;
    screenShown_ = shown;
    // The field still holds what was added (the screen keeps what the user
    // typed while it shows); a setup removed takes its link or keys along,
    // whichever window removed it.
    if (back && !offered_) setLink(QString());
}

ConnectionModel::PhaseKind ConnectionPanelSource::phase() const {
    return model_ ? model_->phase() : ConnectionModel::PhaseKind::noSetup;
}

// The one place where phase, offer and setup line are combined. The four getters below read its
// fields, so title, explanation and visibility agree; a lost model counts as noSetup with an empty
// line.
ConnectionPanel::SetupScreen ConnectionPanelSource::screen() const {
    return ConnectionPanel::setupScreen(phase(), offered_,
                                        model_ ? model_->setup()->setupLine() : QString());
}

bool ConnectionPanelSource::showsSetupScreen() const {
    return screen().shown;
}

bool ConnectionPanelSource::replacing() const {
    return screen().replacing;
}

QString ConnectionPanelSource::setupTitle() const {
    return screen().title;
}

QString ConnectionPanelSource::setupExplanation() const {
    return screen().explanation;
}

bool ConnectionPanelSource::found() const {
    return model_ && model_->setup()->found();
}

int ConnectionPanelSource::orbPhase() const {
    return int(ConnectionPanel::orb(phase()).phase);
}

bool ConnectionPanelSource::orbFailed() const {
    return ConnectionPanel::orb(phase()).isFailed;
}

QString ConnectionPanelSource::word() const {
    return model_ ? model_->word().value_or(QString()) : QString();
}

// An invalid QDateTime means there is no clock to show, whether the model is gone or clockSince()
// gives no time for this phase.
QDateTime ConnectionPanelSource::since() const {
    if (!model_) return {};
    return ConnectionPanel::clockSince(phase(), model_->since()).value_or(QDateTime());
}

bool ConnectionPanelSource::showsApproval() const {
    return ConnectionPanel::showsApproval(phase(), model_ && model_->updateDue());
}

bool ConnectionPanelSource::showsApproveButton() const {
    return showsApproval() && !(model_ && (model_->promptOpen() || model_->serviceStarting()));
}

bool ConnectionPanelSource::approvalStarting() const {
    return showsApproval() && model_ && model_->serviceStarting();
}

ConnectionPanel::ApprovalWords ConnectionPanelSource::approvalWords() const {
    return ConnectionPanel::approvalWords(model_ && model_->updateDue());
}

QString ConnectionPanelSource::approvalTitle() const {
    return approvalWords().title;
}

QString ConnectionPanelSource::approvalAsk() const {
    return approvalWords().ask;
}

QString ConnectionPanelSource::approvalStartingText() const {
    return approvalWords().starting;
}

// The tunnel's slow flag counts only while a connect is starting; in any other phase it does not
// reach the message.
bool ConnectionPanelSource::slowService() const {
    return model_ && phase() == ConnectionModel::PhaseKind::starting &&
           model_->tunnel().serviceSlow();
}

bool ConnectionPanelSource::showsMessage() const {
    return model_ &&
           ConnectionPanel::message(model_->trouble(), model_->setup()->serverNote(), slowService())
               .has_value();
}

QString ConnectionPanelSource::message() const {
    if (!model_) return {};
    QString text =
        ConnectionPanel::message(model_->trouble(), model_->setup()->serverNote(), slowService())
            .value_or(QString());
    // Only the displayed text is altered. commands() reads the model's trouble anew, so
    // copyCommand() still copies the command as it was written there; without a trouble the list
    // is empty and the text stays as it is.
    for (const QString& command : commands())
        text.replace(command, ConnectionPanel::wholeWords(command));
    return text;
}

QStringList ConnectionPanelSource::commands() const {
    if (!model_ || !model_->trouble()) return {};
    return platform::ServiceActivation::commandsIn(*model_->trouble());
}

void ConnectionPanelSource::copyCommand(int index) const {
    const QStringList all = commands();
    // The list is read again at the click and may have shrunk since the view drew it, so an index
    // outside it copies nothing.
    if (index >= 0 && index < all.size()) platform::SystemPasteboard::copy(all.at(index));
}

QString ConnectionPanelSource::serverTitle() const {
    return model_ ? model_->serverTitle() : QString();
}

QString ConnectionPanelSource::serverLatency() const {
    if (!model_) return {};
    const std::optional<int> ms = model_->serverMs();
    return ms ? ConnectionPanel::latencyText(*ms) : QString();
}

QString ConnectionPanelSource::headerAction() const {
    return ConnectionPanel::headerAction(choosing_);
}

bool ConnectionPanelSource::showsGames() const {
    return model_ && model_->setup()->gamesRoute().has_value();
}

bool ConnectionPanelSource::gamesOn() const {
    return model_ && model_->gamesOn();
}

QString ConnectionPanelSource::gamesNote() const {
    if (!model_) return {};
    return ConnectionPanel::gamesNote(model_->gamesOn(), model_->gamesVia(),
                                      model_->meter()->pings());
}

bool ConnectionPanelSource::showsLastGame() const {
    return lastGame_ && booster_ && booster_->lastGame().has_value();
}

bool ConnectionPanelSource::showsBooster() const {
    return booster_ && !booster_->catalog().isEmpty();
}

bool ConnectionPanelSource::keepOn() const {
    return model_ && model_->keepOn();
}

bool ConnectionPanelSource::showsSetupLine() const {
    return model_ && !model_->setup()->setupLine().isEmpty();
}

QString ConnectionPanelSource::setupLine() const {
    return model_ ? model_->setup()->setupLine() : QString();
}

namespace {

// Answers for the three getters below. A missing profile is passed as null, otherwise as a pointer
// into the stored optional; without a model the result is a default SetupActions.
ConnectionPanel::SetupActions actionsOf(const ConnectionModel* model) {
    if (!model) return {};
    const auto& stored = model->setup()->profile().profile();
    return ConnectionPanel::setupActions(model->setup()->hasCabinet(), stored ? &*stored : nullptr,
                                         model->setup()->profile().isRefreshing());
}

}  // namespace

bool ConnectionPanelSource::showsCabinet() const {
    return actionsOf(model_).cabinet;
}

bool ConnectionPanelSource::showsRefresh() const {
    return actionsOf(model_).refresh;
}

bool ConnectionPanelSource::refreshEnabled() const {
    return actionsOf(model_).refreshEnabled;
}

void ConnectionPanelSource::setLink(const QString& link) {
    // Setting the same text again emits nothing, so a field and this property bound to each other
    // do not echo for ever.
    if (link == link_) return;
    link_ = link;
    // The error spoke of the text that was there: once the field changes
    // it no longer applies.
    if (model_ && model_->setup()->addError() && hiddenError_ != model_->setup()->addError()) {
        hiddenError_ = model_->setup()->addError();
        emit changed();
    }
    emit linkChanged();
    // The add button's title and look are worked out from link_, so they must be read again too.
    emit addChanged();
}

QString ConnectionPanelSource::addTitle() const {
    return ConnectionPanel::addButton(link_, adding(), replacing()).title;
}

bool ConnectionPanelSource::addQuiet() const {
    return ConnectionPanel::addButton(link_, adding(), replacing()).quiet;
}

bool ConnectionPanelSource::adding() const {
    return model_ && model_->setup()->adding();
}

// Errors are told apart by their text: a different one shows at once, while the same one stays
// hidden until refresh() has seen the model without an error.
bool ConnectionPanelSource::showsAddError() const {
    return model_ && model_->setup()->addError().has_value() &&
           model_->setup()->addError() != hiddenError_;
}

QString ConnectionPanelSource::addError() const {
    return model_ ? model_->setup()->addError().value_or(QString()) : QString();
}

void ConnectionPanelSource::toggle() {
    if (model_) model_->toggle();
}

void ConnectionPanelSource::setGames(bool on) {
    if (model_) model_->setGames(on);
}

void ConnectionPanelSource::setKeepOn(bool on) {
    if (model_) model_->setKeepOn(on);
}

void ConnectionPanelSource::flipChoosing() {
    choosing_ = !choosing_;
    emit choosingChanged();
    // Latencies are asked for on opening only; closing the list needs none.
    if (choosing_ && model_) model_->measurePings(false);
}

void ConnectionPanelSource::choose(const QString& entranceId, bool isAuto) {
    if (!model_) return;
    // No value stands for the automatic choice; entranceId is then ignored.
    model_->choose(isAuto ? std::nullopt : std::optional<QString>(entranceId));
}

void ConnectionPanelSource::openCabinet() {
    if (model_) model_->openCabinet();
}

void ConnectionPanelSource::refreshSetup() {
    // Checked again here, so a call that arrives while refreshing is not allowed does nothing.
    if (model_ && refreshEnabled()) model_->refreshSetup();
}

void ConnectionPanelSource::forgetSetup() {
    if (model_) model_->forgetSetup();
}

void ConnectionPanelSource::add() {
    if (!model_) return;
    const std::optional<QString> text =
        ConnectionPanel::submission(link_, model_->setup()->adding());
    if (!text) return;
    // Typed or pasted by the user, not found on the clipboard. A replaced
    // setup leaves the setup screen once the new one is stored; a failure
    // keeps it, with the error under the field.
    QPointer<ConnectionPanelSource> self(this);
    model_->setup()->take(*text, false, [self](bool stored) {
        if (self && stored) self->endOffer();
    });
}

int ConnectionPanelSource::paste(int start, int end) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return pasteText(clipboard ? clipboard->text() : QString(), start, end);
}

int ConnectionPanelSource::pasteSelection(int at) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Where the platform has no primary selection the text stays empty, and pasteText() just
    // returns the cursor's place.
    const bool has = clipboard && clipboard->supportsSelection();
    return pasteText(has ? clipboard->text(QClipboard::Selection) : QString(), at, at);
}

int ConnectionPanelSource::pasteText(const QString& text, int start, int end) {
    // Nothing to paste leaves the text and its error alone. The cursor goes to the selection's
    // end, kept inside the text: with 10 characters, an end of 14 gives 10 and an end of -1 gives
    // 0.
    if (text.isEmpty()) return std::clamp(end, 0, int(link_.size()));
    const ConnectionPanel::Paste after = ConnectionPanel::pasted(link_, start, end, text);
    // The cursor's place counts in the new text, so the field must hold that text before the
    // caller uses the returned value.
    setLink(after.text);
    return after.cursor;
}

// Must come after open(), which drops any offer; ConnectionUI::offerSetup() calls them in that
// order.
void ConnectionPanelSource::offer(const QString& link) {
    // Set before the link, whose signals make the view read replacing() through the button's
    // title.
    offered_ = true;
    setLink(ConnectionPanel::offeredText(link));
    screenShown_ = showsSetupScreen();
    emit changed();
    // setLink() stays silent when the text is the same, yet the button's title may change with the
    // offer alone.
    emit addChanged();
}

void ConnectionPanelSource::keepCurrent() {
    if (!adding()) endOffer();
}

// Leaves link_ as it is: followScreen() clears it when the setup screen comes back, and open() at
// the next opening.
void ConnectionPanelSource::endOffer() {
    if (!offered_) return;
    offered_ = false;
    screenShown_ = showsSetupScreen();
    emit changed();
    emit addChanged();
}

void ConnectionPanelSource::openCinema() {
    call(actions_.openCinema);
}

void ConnectionPanelSource::openBooster() {
    call(actions_.openBooster);
}

void ConnectionPanelSource::quit() {
    call(actions_.quit);
}

void ConnectionPanelSource::approve() {
    call(actions_.approve);
}

void ConnectionPanelSource::close() {
    call(actions_.close);
}

void ConnectionPanelSource::open(bool fromMenuBar) {
    fromMenuBar_ = fromMenuBar;
    choosing_ = false;
    offered_ = false;
    // Cleared directly, not by setLink(), so that no signal goes out while the state is only half
    // reset.
    link_.clear();
    // The field opens empty: an error about what it held before no longer
    // applies. The next add shows its own.
    hiddenError_ = model_ ? model_->setup()->addError() : std::nullopt;
    screenShown_ = showsSetupScreen();
    // Told first, so the view drops its focus and scrolling before the new values reach it.
    // refresh() then sends changed and addChanged, which cover fromMenuBar_ and the dropped offer.
    emit opened();
    emit choosingChanged();
    emit linkChanged();
    refresh();
    if (model_) model_->measurePings(false);
}

}  // namespace vesk
