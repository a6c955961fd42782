#include "RemoteCinema.h"

#include "menu/MainMenuBar.h"

#include "base/Overloaded.h"

#include <QCoro/QCoroSignal>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesk {

namespace Wire = HelperWire;

RemoteCinema::RemoteCinema(WebHelper& helper, const QUrl& start, QObject* parent)
    : CinemaHost(parent), helper_(&helper), start_(start) {
    connect(&helper, &WebHelper::cinemaNews, this, &RemoteCinema::received);
    connect(&helper, &WebHelper::ended, this, &RemoteCinema::helperEnded);
    connect(&helper, &WebHelper::restarted, this, &RemoteCinema::helperRestarted);
}

RemoteCinema::~RemoteCinema() {
    answerAll();
}

void RemoteCinema::show() {
    if (!helper_ || closed_) return;
    Wire::ShowCinema request;
    if (!created_) {
        request = {start_, zoom_};
        created_ = true;
    }
    helper_->send(request);
    tellMenu();
}

void RemoteCinema::open(const QUrl& page) {
    if (!created_) {
        start_ = page;
        return;
    }
    if (helper_) helper_->tell(Wire::OpenPage{page});
}

void RemoteCinema::setPageZoom(double zoom) {
    zoom_ = zoom;
    if (!created_) return;
    if (helper_) helper_->tell(Wire::PageZoom{zoom});
}

void RemoteCinema::runJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
    if (!helper_ || !created_ || closed_) {
        if (done) done(QVariant());
        return;
    }
    const int id = ++nextRequest_;
    if (done) scripts_.insert(id, std::move(done));
    helper_->tell(Wire::RunScript{id, script});
}

void RemoteCinema::showConnectionFromPage(std::function<void(bool)> done) {
    if (!helper_ || !created_ || closed_) {
        if (done) done(false);
        return;
    }
    const int id = ++nextRequest_;
    if (done)
        scripts_.insert(id, [done = std::move(done)](const QVariant& shown) {
            done(shown.typeId() == QMetaType::Bool && shown.toBool());
        });
    helper_->tell(Wire::ShowConnection{id});
}

QCoro::Task<void> RemoteCinema::clearPageStorage() {
    if (!helper_ || !created_ || closed_) co_return;
    const int id = ++nextRequest_;
    QPointer<RemoteCinema> self(this);
    helper_->tell(Wire::ClearStorage{id});
    while (self && !closed_) {
        const int done = co_await qCoro(this, &RemoteCinema::storageCleared);
        if (done == id || done < 0) co_return;
    }
}

void RemoteCinema::perform(Command command, const QVariant& argument) {
    if (!helper_ || !created_) return;
    helper_->tell(Wire::Perform{
        command, argument.isValid() ? std::optional(argument.toString()) : std::nullopt});
}

void RemoteCinema::answerPush(int id, const QString& reply) {
    if (helper_) helper_->tell(Wire::PushReply{id, reply});
}

bool RemoteCinema::validate(Command) const {
    return focused_;
}

void RemoteCinema::setMenu(MainMenuBar* menu) {
    menu_ = menu;
}

// The helper's menu bar and keys show and run the program's own commands as
// the owner validates them: it is told their states when the window is
// made, and again whenever they change (the owner says when they may have)
// or the window's focus changes.
void RemoteCinema::tellMenu() {
    if (!helper_ || !created_ || closed_ || !menu_ || !menu_->answerer().validate) return;
    Wire::MenuState told;
    for (const QString& action : MenuActions::ownCommands()) {
        const MainMenu::State state = menu_->answerer().validate(action);
        told.actions.append({action, state.enabled, state.title});
    }
    if (toldMenu_ == told) return;
    toldMenu_ = told;
    helper_->tell(told);
}

void RemoteCinema::received(const HelperWire::CinemaNews& message) {
    std::visit(quelt::Overloaded{
                   [this](const Wire::PartOf<Wire::CinemaEvent> auto& event) {
                       if constexpr (std::is_same_v<decltype(event), const Wire::PageSeen&>)
                           seen_ = event.url;
                       else if constexpr (std::is_same_v<decltype(event), const Wire::ZoomChosen&>)
                           zoom_ = event.zoom;
                       if (onEvent)
                           onEvent(event);
                       else if constexpr (std::is_same_v<decltype(event), const Wire::Push&>)
                           answerPush(event.id, u"off"_s);
                   },
                   [this](const Wire::CinemaState& m) {
                       const bool came = (m.visible && !visible_) || (m.focused && !focused_);
                       visible_ = m.visible;
                       focused_ = m.focused;
                       tellMenu();
                       if (came && onFront) onFront();
                   },
                   [this](const Wire::CinemaClosed&) { helperEnded(); },
                   [this](const Wire::ScriptDone& m) {
                       if (auto done = scripts_.take(m.id))
                           done(m.result ? m.result->toVariant() : QVariant());
                   },
                   [this](const Wire::StorageCleared& m) { emit storageCleared(m.id); },
                   [this](const Wire::ConnectionShown& m) {
                       if (auto done = scripts_.take(m.id)) done(m.shown);
                   },
               },
               message);
}

void RemoteCinema::answerAll() {
    for (auto& done : std::exchange(scripts_, {}))
        if (done) done(QVariant());
    emit storageCleared(-1);
}

// The window went with the helper (or closed): the owner drops this object.
void RemoteCinema::helperEnded() {
    if (!created_ || closed_) return;
    closed_ = true;
    visible_ = focused_ = false;
    answerAll();
    emit closed();
}

// The helper died and a fresh one starts: the window comes back as it was,
// at the page it showed; what the dead one was asked goes unanswered.
void RemoteCinema::helperRestarted() {
    if (!helper_ || !created_ || closed_) return;
    answerAll();
    visible_ = focused_ = false;
    toldMenu_.reset();
    helper_->send(Wire::ShowCinema{seen_.value_or(start_), zoom_});
    tellMenu();
}

}  // namespace vesk
