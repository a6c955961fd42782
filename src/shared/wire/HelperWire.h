// The wire between the tray program and its web helper (the process that
// holds the windows with web content): one JSON object per line each way,
// over a local socket the tray program owns. Every message names its kind
// ("kind"); its other members are the fields of the kind's record. Both
// sides build and read every message through these records, so no field's
// name is spelled anywhere else.
#pragma once

#include "menu/MenuActions.h"

#include "RawValue.h"
#include "base/JsonRecord.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <expected>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>

namespace vesk::HelperWire {

// The largest message: a booster picture travels as a data URL of up to
// six megabytes, which JSON text makes about a third larger.
inline constexpr qint64 maxLine = 12 * 1024 * 1024;

// Every message's kind, as its "kind" member names it; each has its record
// below, in this order: the tray program's messages, then the helper's.
enum class Kind {
    showCinema,
    openPage,
    pageZoom,
    runScript,
    clearStorage,
    showConnection,
    perform,
    menuState,
    pushReply,
    showBooster,
    boosterPush,
    sendCookies,
    wipeSiteData,
    cinemaState,
    cinemaClosed,
    connectionClick,
    setupLink,
    followChanged,
    push,
    appLink,
    scriptDone,
    storageCleared,
    connectionShown,
    command,
    cookies,
    boosterShown,
    boosterState,
    boosterMessage,
    boosterLoading,
    boosterClosed,
    siteDataWiped,
    idle,
    zoomChosen,
    pageSeen,
};

using quelt::JsonRecord::field;

// One entry of MenuState.
struct MenuEntry {
    QString action;
    bool enabled = false;
    std::optional<QString> title;
    static constexpr auto fields() {
        return std::tuple{field(&MenuEntry::action, "action"),
                          field(&MenuEntry::enabled, "enabled"), field(&MenuEntry::title, "title")};
    }
    bool operator==(const MenuEntry&) const = default;
};

// ---- The tray program to the helper ----

// made when missing (at that page and zoom), else the page opened; raised
struct ShowCinema {
    static constexpr Kind kind = Kind::showCinema;
    std::optional<QUrl> page;
    std::optional<double> zoom;
    static constexpr auto fields() {
        return std::tuple{field(&ShowCinema::page, "page"), field(&ShowCinema::zoom, "zoom")};
    }
    bool operator==(const ShowCinema&) const = default;
};

struct OpenPage {
    static constexpr Kind kind = Kind::openPage;
    QUrl url;
    static constexpr auto fields() { return std::tuple{field(&OpenPage::url, "url")}; }
    bool operator==(const OpenPage&) const = default;
};

struct PageZoom {
    static constexpr Kind kind = Kind::pageZoom;
    double zoom = 0;
    static constexpr auto fields() { return std::tuple{field(&PageZoom::zoom, "zoom")}; }
    bool operator==(const PageZoom&) const = default;
};

// answered by ScriptDone
struct RunScript {
    static constexpr Kind kind = Kind::runScript;
    int id = 0;
    QString script;
    static constexpr auto fields() {
        return std::tuple{field(&RunScript::id, "id"), field(&RunScript::script, "script")};
    }
    bool operator==(const RunScript&) const = default;
};

// answered by StorageCleared
struct ClearStorage {
    static constexpr Kind kind = Kind::clearStorage;
    int id = 0;
    static constexpr auto fields() { return std::tuple{field(&ClearStorage::id, "id")}; }
    bool operator==(const ClearStorage&) const = default;
};

// the page's own connection button clicked where the page shows one; answered by ConnectionShown
struct ShowConnection {
    static constexpr Kind kind = Kind::showConnection;
    int id = 0;
    static constexpr auto fields() { return std::tuple{field(&ShowConnection::id, "id")}; }
    bool operator==(const ShowConnection&) const = default;
};

// a page command
struct Perform {
    static constexpr Kind kind = Kind::perform;
    PageCommand command{};
    std::optional<QString> argument;
    static constexpr auto fields() {
        return std::tuple{field(&Perform::command, "command"),
                          field(&Perform::argument, "argument")};
    }
    bool operator==(const Perform&) const = default;
};

// the program's own commands as its owner validates them
struct MenuState {
    static constexpr Kind kind = Kind::menuState;
    QList<MenuEntry> actions;
    static constexpr auto fields() { return std::tuple{field(&MenuState::actions, "actions")}; }
    bool operator==(const MenuState&) const = default;
};

struct PushReply {
    static constexpr Kind kind = Kind::pushReply;
    int id = 0;
    QString reply;
    static constexpr auto fields() {
        return std::tuple{field(&PushReply::id, "id"), field(&PushReply::reply, "reply")};
    }
    bool operator==(const PushReply&) const = default;
};

// the booster window made when missing, raised
struct ShowBooster {
    static constexpr Kind kind = Kind::showBooster;
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const ShowBooster&) const = default;
};

// one message for the booster page
struct BoosterPush {
    static constexpr Kind kind = Kind::boosterPush;
    QString message;
    static constexpr auto fields() { return std::tuple{field(&BoosterPush::message, "message")}; }
    bool operator==(const BoosterPush&) const = default;
};

// answered by Cookies, even when they did not change
struct SendCookies {
    static constexpr Kind kind = Kind::sendCookies;
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const SendCookies&) const = default;
};

// the site's cookies and storage wiped; answered by SiteDataWiped
struct WipeSiteData {
    static constexpr Kind kind = Kind::wipeSiteData;
    int id = 0;
    static constexpr auto fields() { return std::tuple{field(&WipeSiteData::id, "id")}; }
    bool operator==(const WipeSiteData&) const = default;
};

// ---- The helper to the tray program ----

struct CinemaState {
    static constexpr Kind kind = Kind::cinemaState;
    bool visible = false;
    bool focused = false;
    static constexpr auto fields() {
        return std::tuple{field(&CinemaState::visible, "visible"),
                          field(&CinemaState::focused, "focused")};
    }
    bool operator==(const CinemaState&) const = default;
};

struct CinemaClosed {
    static constexpr Kind kind = Kind::cinemaClosed;
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const CinemaClosed&) const = default;
};

// the page's connection button, on the screen
struct ConnectionClick {
    static constexpr Kind kind = Kind::connectionClick;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static ConnectionClick of(const QRectF& rect) {
        return {rect.x(), rect.y(), rect.width(), rect.height()};
    }
    QRectF rect() const { return {x, y, width, height}; }
    static constexpr auto fields() {
        return std::tuple{field(&ConnectionClick::x, "x"), field(&ConnectionClick::y, "y"),
                          field(&ConnectionClick::width, "width"),
                          field(&ConnectionClick::height, "height")};
    }
    bool operator==(const ConnectionClick&) const = default;
};

// a setup link the page showed
struct SetupLink {
    static constexpr Kind kind = Kind::setupLink;
    QString link;
    static constexpr auto fields() { return std::tuple{field(&SetupLink::link, "link")}; }
    bool operator==(const SetupLink&) const = default;
};

// the user followed or unfollowed a title
struct FollowChanged {
    static constexpr Kind kind = Kind::followChanged;
    bool on = false;
    static constexpr auto fields() { return std::tuple{field(&FollowChanged::on, "on")}; }
    bool operator==(const FollowChanged&) const = default;
};

// the page asks about reminders; answered by PushReply
struct Push {
    static constexpr Kind kind = Kind::push;
    int id = 0;
    QString operation;
    static constexpr auto fields() {
        return std::tuple{field(&Push::id, "id"), field(&Push::operation, "operation")};
    }
    bool operator==(const Push&) const = default;
};

// a link of the program's own, clicked in the page
struct AppLink {
    static constexpr Kind kind = Kind::appLink;
    QUrl url;
    static constexpr auto fields() { return std::tuple{field(&AppLink::url, "url")}; }
    bool operator==(const AppLink&) const = default;
};

// no result when the script failed
struct ScriptDone {
    static constexpr Kind kind = Kind::scriptDone;
    int id = 0;
    std::optional<QJsonValue> result;
    static constexpr auto fields() {
        return std::tuple{field(&ScriptDone::id, "id"), field(&ScriptDone::result, "result")};
    }
    bool operator==(const ScriptDone&) const = default;
};

struct StorageCleared {
    static constexpr Kind kind = Kind::storageCleared;
    int id = 0;
    static constexpr auto fields() { return std::tuple{field(&StorageCleared::id, "id")}; }
    bool operator==(const StorageCleared&) const = default;
};

// whether the page's button was clicked
struct ConnectionShown {
    static constexpr Kind kind = Kind::connectionShown;
    int id = 0;
    bool shown = false;
    static constexpr auto fields() {
        return std::tuple{field(&ConnectionShown::id, "id"),
                          field(&ConnectionShown::shown, "shown")};
    }
    bool operator==(const ConnectionShown&) const = default;
};

// a command of the program's own, chosen in the helper's menu or keys
struct Command {
    static constexpr Kind kind = Kind::command;
    QString action;
    std::optional<QString> path;
    static constexpr auto fields() {
        return std::tuple{field(&Command::action, "action"), field(&Command::path, "path")};
    }
    bool operator==(const Command&) const = default;
};

// the site's cookies (raw), as the helper's store holds them from its start
struct Cookies {
    static constexpr Kind kind = Kind::cookies;
    QStringList cookies;
    static constexpr auto fields() { return std::tuple{field(&Cookies::cookies, "cookies")}; }
    bool operator==(const Cookies&) const = default;
};

// the booster window was shown or raised
struct BoosterShown {
    static constexpr Kind kind = Kind::boosterShown;
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const BoosterShown&) const = default;
};

struct BoosterState {
    static constexpr Kind kind = Kind::boosterState;
    bool shown = false;
    bool focused = false;
    static constexpr auto fields() {
        return std::tuple{field(&BoosterState::shown, "shown"),
                          field(&BoosterState::focused, "focused")};
    }
    bool operator==(const BoosterState&) const = default;
};

// a message the booster page posted
struct BoosterMessage {
    static constexpr Kind kind = Kind::boosterMessage;
    QString text;
    static constexpr auto fields() { return std::tuple{field(&BoosterMessage::text, "text")}; }
    bool operator==(const BoosterMessage&) const = default;
};

// the booster page began to load again
struct BoosterLoading {
    static constexpr Kind kind = Kind::boosterLoading;
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const BoosterLoading&) const = default;
};

struct BoosterClosed {
    static constexpr Kind kind = Kind::boosterClosed;
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const BoosterClosed&) const = default;
};

struct SiteDataWiped {
    static constexpr Kind kind = Kind::siteDataWiped;
    int id = 0;
    static constexpr auto fields() { return std::tuple{field(&SiteDataWiped::id, "id")}; }
    bool operator==(const SiteDataWiped&) const = default;
};

// no window and no download is left, after `read` messages of the program's; the helper ends when
// the program closes the channel in answer
struct Idle {
    static constexpr Kind kind = Kind::idle;
    qint64 read = 0;
    static constexpr auto fields() { return std::tuple{field(&Idle::read, "read")}; }
    bool operator==(const Idle&) const = default;
};

// a zoom command's new zoom, for the program's settings
struct ZoomChosen {
    static constexpr Kind kind = Kind::zoomChosen;
    double zoom = 0;
    static constexpr auto fields() { return std::tuple{field(&ZoomChosen::zoom, "zoom")}; }
    bool operator==(const ZoomChosen&) const = default;
};

// every address the window showed, for the program's settings
struct PageSeen {
    static constexpr Kind kind = Kind::pageSeen;
    QUrl url;
    static constexpr auto fields() { return std::tuple{field(&PageSeen::url, "url")}; }
    bool operator==(const PageSeen&) const = default;
};

// What the tray program tells the helper, a record by its kind.
using ToHelper =
    std::variant<ShowCinema, OpenPage, PageZoom, RunScript, ClearStorage, ShowConnection, Perform,
                 MenuState, PushReply, ShowBooster, BoosterPush, SendCookies, WipeSiteData>;

// What the helper tells the tray program, a record by its kind.
using ToTray = std::variant<CinemaState, CinemaClosed, ConnectionClick, SetupLink, FollowChanged,
                            Push, AppLink, ScriptDone, StorageCleared, ConnectionShown, Command,
                            Cookies, BoosterShown, BoosterState, BoosterMessage, BoosterLoading,
                            BoosterClosed, SiteDataWiped, Idle, ZoomChosen, PageSeen>;

// What the helper tells the tray program of its cinema window, and of its
// booster window: the tray program hands each to the window's stand-in.
using CinemaNews =
    std::variant<CinemaState, CinemaClosed, ConnectionClick, SetupLink, FollowChanged, Push,
                 AppLink, ScriptDone, StorageCleared, ConnectionShown, ZoomChosen, PageSeen>;
using BoosterNews =
    std::variant<BoosterShown, BoosterState, BoosterMessage, BoosterLoading, BoosterClosed>;

// What the cinema page tells its owner in the tray program, in one list: the
// window's controller hands these on, the helper's owner sends them, the
// tray's stand-in for the window gives them to the program.
using CinemaEvent =
    std::variant<ConnectionClick, SetupLink, FollowChanged, Push, AppLink, ZoomChosen, PageSeen>;

template <class Record, class Variant>
inline constexpr bool isAlternative = false;
template <class Record, class... Records>
inline constexpr bool isAlternative<Record, std::variant<Records...>> =
    (std::is_same_v<Record, Records> || ...);

// A record that one of the lists above holds: a handler of the list's
// records as one.
template <class Record, class Variant>
concept PartOf = isAlternative<Record, Variant>;

// The kind of a message of any of the lists.
template <class Variant>
Kind kindOf(const Variant& message) {
    return std::visit([](const auto& record) { return std::decay_t<decltype(record)>::kind; },
                      message);
}

// A record of one list as a message of another list that holds it.
template <class To, class From>
To as(const From& message) {
    return std::visit([](const auto& record) -> To { return record; }, message);
}

// One message as one line.
QByteArray line(const ToHelper& message);
QByteArray line(const ToTray& message);
// A line read back as a message of its direction (ToHelper, ToTray), or the
// name of what refused it: "kind" for a line that is not an object of a kind
// of that direction, else the field of the kind's record that is missing or
// of another type ("actions[0].enabled").
template <class Message>
std::expected<Message, QString> read(const QByteArray& line);

}  // namespace vesk::HelperWire

namespace quelt {

template <>
struct RawTexts<vesk::HelperWire::Kind> {
    using Kind = vesk::HelperWire::Kind;
    static constexpr std::array table{
        RawText<Kind>{Kind::showCinema, "showCinema"},
        RawText<Kind>{Kind::openPage, "openPage"},
        RawText<Kind>{Kind::pageZoom, "pageZoom"},
        RawText<Kind>{Kind::runScript, "runScript"},
        RawText<Kind>{Kind::clearStorage, "clearStorage"},
        RawText<Kind>{Kind::showConnection, "showConnection"},
        RawText<Kind>{Kind::perform, "perform"},
        RawText<Kind>{Kind::menuState, "menuState"},
        RawText<Kind>{Kind::pushReply, "pushReply"},
        RawText<Kind>{Kind::showBooster, "showBooster"},
        RawText<Kind>{Kind::boosterPush, "boosterPush"},
        RawText<Kind>{Kind::sendCookies, "sendCookies"},
        RawText<Kind>{Kind::wipeSiteData, "wipeSiteData"},
        RawText<Kind>{Kind::cinemaState, "cinemaState"},
        RawText<Kind>{Kind::cinemaClosed, "cinemaClosed"},
        RawText<Kind>{Kind::connectionClick, "connectionClick"},
        RawText<Kind>{Kind::setupLink, "setupLink"},
        RawText<Kind>{Kind::followChanged, "followChanged"},
        RawText<Kind>{Kind::push, "push"},
        RawText<Kind>{Kind::appLink, "appLink"},
        RawText<Kind>{Kind::scriptDone, "scriptDone"},
        RawText<Kind>{Kind::storageCleared, "storageCleared"},
        RawText<Kind>{Kind::connectionShown, "connectionShown"},
        RawText<Kind>{Kind::command, "command"},
        RawText<Kind>{Kind::cookies, "cookies"},
        RawText<Kind>{Kind::boosterShown, "boosterShown"},
        RawText<Kind>{Kind::boosterState, "boosterState"},
        RawText<Kind>{Kind::boosterMessage, "boosterMessage"},
        RawText<Kind>{Kind::boosterLoading, "boosterLoading"},
        RawText<Kind>{Kind::boosterClosed, "boosterClosed"},
        RawText<Kind>{Kind::siteDataWiped, "siteDataWiped"},
        RawText<Kind>{Kind::idle, "idle"},
        RawText<Kind>{Kind::zoomChosen, "zoomChosen"},
        RawText<Kind>{Kind::pageSeen, "pageSeen"},
    };
};

}  // namespace quelt
