// The wire between the tray program and its web helper (the process that
// holds the windows with web content): one JSON object per line each way,
// over a local socket the tray program owns. Every message names its kind
// ("kind"); its other members are the kind's own. Both sides build and read
// every message here.
#pragma once

#include "RawValue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

namespace vesk::HelperWire {

// The largest message: a booster picture travels as a data URL of up to
// six megabytes, which JSON text makes about a third larger.
inline constexpr qint64 maxLine = 12 * 1024 * 1024;

enum class Kind {
    // The tray program to the helper.
    showCinema,      // {"page"?, "zoom"?}: made when missing (at that page and
                     // zoom), else the page opened; raised
    openPage,        // {"url"}
    pageZoom,        // {"zoom"}
    runScript,       // {"id", "script"}; answered by scriptDone
    clearStorage,    // {"id"}; answered by storageCleared
    showConnection,  // {"id"}: the page's own connection button clicked
                     // where the page shows one; answered by connectionShown
    perform,         // {"command", "argument"?}: a page command
    menuState,       // {"actions": [{"action", "enabled", "title"?}]}: the
                     // program's own commands as its owner validates them
    pushReply,       // {"id", "reply"}
    showBooster,     // the booster window made when missing, raised
    boosterPush,     // {"message"}: one message for the booster page
    sendCookies,     // answered by cookies, even when they did not change
    wipeSiteData,    // {"id"}: the site's cookies and storage wiped; answered
                     // by siteDataWiped
    // The helper to the tray program.
    cinemaState,      // {"visible", "focused"}
    cinemaClosed,     //
    connectionClick,  // {"x", "y", "width", "height"} on the screen
    setupLink,        // {"link"}
    followChanged,    // {"on"}
    push,             // {"id", "operation"}; answered by pushReply
    appLink,          // {"url"}
    scriptDone,       // {"id", "result"?}: no result when the script failed
    storageCleared,   // {"id"}
    connectionShown,  // {"id", "shown"}: whether the page's button was clicked
    command,          // {"action", "path"?}: a command of the program's own
    cookies,          // {"cookies": [raw cookie]}: the site's cookies, as
                      // the helper's store holds them from its start
    boosterShown,     // the booster window was shown or raised
    boosterState,     // {"shown", "focused"}
    boosterMessage,   // {"text"}: a message the booster page posted
    boosterLoading,   // the booster page began to load again
    boosterClosed,    //
    siteDataWiped,    // {"id"}
    idle,             // {"read"}: no window and no download is left, after
                      // "read" messages of the program's; the helper ends
                      // when the program closes the channel in answer
    // What the user chose in the cinema window, for the program's settings
    // (the program owns them: the helper keeps none of its own).
    zoomChosen,  // {"zoom"}
    pageSeen,    // {"url"}: every address the window showed
};

struct Message {
    Kind kind;
    QJsonObject body;
};

// One message as one line (its kind written into the body).
QByteArray line(Kind kind, QJsonObject body = {});
// A line read back; nothing for a line that is not an object of a known
// kind.
std::optional<Message> read(const QByteArray& line);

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
