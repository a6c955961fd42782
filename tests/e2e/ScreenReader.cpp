/*
 * Reads and operates another program's interface through the accessibility bus, as assistive
 * software does. join must succeed first, since it opens the connection the other methods use;
 * applicationOf then turns a process id into the bus name that the searches start from. A search
 * yields nodes, which carry the bus name and object path needed to ask for text, extents or focus,
 * or to press. Questions to the objects go through call, which keeps this process's events running
 * meanwhile. Helpers returning an optional keep "no answer" apart from "no"; the plainer ones
 * merge the two.
 */
#include "ScreenReader.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

namespace vesk::e2e {

namespace {

constexpr int callTimeoutMs = 10000;
// A whole look at an application's objects ends after this long, whatever
// it found by then: on a machine busy with other work one look took over
// two minutes, and a test that waits for something looks again anyway.
constexpr int scanBoundMs = 30000;
// How deep under a top-level window its named pane may lie.
constexpr int windowDepth = 3;
const QString accessible = u"org.a11y.atspi.Accessible"_s;
const QString rootPath = u"/org/a11y/atspi/accessible/root"_s;
// The states that matter here, numbered as the accessibility bus numbers them.
constexpr int stateActive = 1;
constexpr int stateFocused = 12;
constexpr int stateShowing = 25;

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // The test's own events go on while it waits: the program it asks may
    // itself be waiting for the test (for the clipboard it owns). The wait
    // is bounded here, not by the bus: a blocking call on a busy machine was
    // seen to wait for ever, every thread idle, its timeout never armed.
    QDBusPendingCall pending = bus.asyncCall(message, callTimeoutMs);
    // One second longer than the bus's own limit, so the bus's timeout error normally comes first
    // (10000 ms against 11000 ms) and this deadline is the fallback.
    const QDeadlineTimer bound(callTimeoutMs + 1000);
    // Handlers of this process can run inside any call, so state they change may differ once it
    // returns.
    while (!pending.isFinished() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A timeout is given the shape of an ordinary error reply, so callers need only the one check
    // for ReplyMessage.
    if (!pending.isFinished())
        return message.createErrorReply(QDBusError::Timeout, u"no answer in time"_s);
    return pending.reply();
}

// An empty result means either an empty property or a failed question; nameOf tells the two apart.
QString property(const QDBusConnection& bus, const QString& service, const QString& path,
                 const QString& name) {
    const QDBusMessage reply = call(bus, service, path, u"org.freedesktop.DBus.Properties"_s,
                                    u"Get"_s, {accessible, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

// The object's children; nothing when the bus did not answer.
std::optional<QList<std::pair<QString, QString>>> childrenOf(const QDBusConnection& bus,
                                                             const QString& service,
                                                             const QString& path) {
    const QDBusMessage reply = call(bus, service, path, accessible, u"GetChildren"_s);
    QList<std::pair<QString, QString>> found;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // The answer is an array of structures, each a bus name and an object path. The bus name is
    // kept with each child because a child may be served by another connection than its parent.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString owner;
        QDBusObjectPath child;
        list.beginStructure();
        list >> owner >> child;
        list.endStructure();
        found.append({owner, child.path()});
    }
    list.endArray();
    return found;
}

// Treats a missing answer as no children, which suits showing, where a partial result is accepted;
// windowShows needs the difference and uses childrenOf.
QList<std::pair<QString, QString>> children(const QDBusConnection& bus, const QString& service,
                                            const QString& path) {
    return childrenOf(bus, service, path).value_or(QList<std::pair<QString, QString>>());
}

// Whether the object is in `state`; nothing when the bus did not answer.
std::optional<bool> stateOf(const QDBusConnection& bus, const QString& service, const QString& path,
                            int state) {
    const QDBusMessage reply = call(bus, service, path, accessible, u"GetState"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QDBusArgument words = reply.arguments().first().value<QDBusArgument>();
    QList<uint> bits;
    words >> bits;
    // The states come as a bit set in 32-bit words. State 25 is bit 25 of word 0; a state 35 would
    // be bit 3 of word 1. A set too short to hold the state counts as a plain "not in it", not as
    // a missing answer.
    return bits.size() > state / 32 && (bits.at(state / 32) & (1u << (state % 32)));
}

bool hasState(const QDBusConnection& bus, const QString& service, const QString& path, int state) {
    return stateOf(bus, service, path, state).value_or(false);
}

// The object's name; nothing when the bus did not answer.
std::optional<QString> nameOf(const QDBusConnection& bus, const QString& service,
                              const QString& path) {
    const QDBusMessage reply = call(bus, service, path, u"org.freedesktop.DBus.Properties"_s,
                                    u"Get"_s, {accessible, u"Name"_s});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

bool isShowing(const QDBusConnection& bus, const QString& service, const QString& path) {
    return hasState(bus, service, path, stateShowing);
}

}  // namespace

// Returns an empty string on success, otherwise the reason for the failure.
QString ScreenReader::join(const QString& sessionAddress) {
    // Qt hands back the existing connection when a name is already in use, so the counter gives
    // each join its own names and a second one cannot end up on the first one's bus.
    static int joined = 0;
    const QString suffix = QString::number(++joined);
    QDBusConnection session =
        sessionAddress.isEmpty()
            ? QDBusConnection::sessionBus()
            : QDBusConnection::connectToBus(sessionAddress, u"e2e-session-"_s + suffix);
    // Asked only once it is there: a question would start the bus's
    // launcher by itself, with accessibility off.
    if (!session.interface() ||
        !session.interface()->isServiceRegistered(u"org.a11y.Bus"_s).value())
        return u"no accessibility bus on the session bus"_s;
    const QDBusMessage reply =
        call(session, u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return u"no accessibility bus: "_s + reply.errorMessage();
    const QString address = reply.arguments().first().toString();
    // Accessibility has a bus of its own, whose address the session bus only passes on. Names and
    // paths used from here on belong to this second bus.
    bus_ = QDBusConnection::connectToBus(address, u"e2e-accessibility-"_s + suffix);
    if (!bus_.isConnected()) return u"the accessibility bus does not answer: "_s + address;
    return {};
}

// Looks only at unique names, which start with a colon, since well-known names are mere aliases of
// them. If the process has several connections, the first one listed is returned; if it has none,
// the result is empty.
QString ScreenReader::applicationOf(qint64 pid) const {
    if (!bus_.isConnected() || !bus_.interface()) return {};
    const QStringList names = bus_.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (!name.startsWith(u':')) continue;
        if (bus_.interface()->servicePid(name).value() == uint(pid)) return name;
    }
    return {};
}

// Walks depth first and lists a parent before its children. When the time bound expires, the nodes
// found so far are returned, so an absent node is no proof that it is not on the screen.
QList<ScreenReader::Node> ScreenReader::showing(const QString& application) const {
    QList<Node> found;
    if (application.isEmpty()) return found;
    const QDeadlineTimer bound(scanBoundMs);
    const std::function<void(const QString&, const QString&, const Node*, int)> walk =
        [&](const QString& service, const QString& path, const Node* top, int depth) {
            // Ends the descent even if the objects refer back to one another.
            if (depth > 64) return;
            for (const auto& [owner, child] : children(bus_, service, path)) {
                if (bound.hasExpired()) return;
                // Skips everything below the object as well, which saves the calls for hidden
                // parts. An object that does not answer is treated as hidden.
                if (!isShowing(bus_, owner, child)) continue;
                Node node;
                node.service = owner;
                node.path = child;
                node.name = property(bus_, owner, child, u"Name"_s);
                // Objects directly under the root are the windows and name themselves; deeper ones
                // inherit. For a button "OK" inside a window "Main", window is "Main" and
                // windowPath is the path of "Main".
                node.window = top ? top->window : node.name;
                node.windowPath = top ? top->windowPath : node.path;
                found.append(node);
                // The pointer goes to the local node, which outlives the recursion, and not to its
                // copy in found, which may move when the list grows.
                walk(owner, child, top ? top : &node, depth + 1);
            }
        };
    walk(application, rootPath, nullptr, 0);
    return found;
}

// True means the pane was found, false that the levels searched do not show it, and nothing that
// the question could not be settled, because an answer was missing or time ran out.
std::optional<bool> ScreenReader::windowShows(const QString& application,
                                              const QString& name) const {
    if (application.isEmpty()) return std::nullopt;
    const QDeadlineTimer bound(scanBoundMs);
    // Level by level from the top-level windows down: the pane is found
    // after a few calls, whatever the rest of the window holds.
    QList<std::pair<QString, QString>> level{{application, rootPath}};
    for (int depth = 0; depth <= windowDepth && !level.isEmpty(); ++depth) {
        QList<std::pair<QString, QString>> next;
        for (const auto& [service, path] : level) {
            const auto below = childrenOf(bus_, service, path);
            // One missing answer ends the search undecided, because the pane could lie in the part
            // that was not seen.
            if (!below || bound.hasExpired()) return std::nullopt;
            for (const auto& [owner, child] : *below) {
                const std::optional<bool> shown = stateOf(bus_, owner, child, stateShowing);
                if (!shown || bound.hasExpired()) return std::nullopt;
                if (!*shown) continue;
                const std::optional<QString> called = nameOf(bus_, owner, child);
                if (!called) return std::nullopt;
                // Depth 0 yields the top-level windows themselves, which are searched but never
                // matched, so a window bearing the same name does not count. Matches come from
                // depths 1 to 3.
                if (depth > 0 && *called == name) return true;
                next.append({owner, child});
            }
        }
        level = std::move(next);
    }
    return false;
}

// The whole walk finishes before the first test of wanted, so a match near the top costs as much
// as none. Of several matches the first in walk order wins.
std::optional<ScreenReader::Node> ScreenReader::find(
    const QString& application, const std::function<bool(const Node&)>& wanted) const {
    for (const Node& node : showing(application))
        if (wanted(node)) return node;
    return std::nullopt;
}

std::optional<ScreenReader::Node> ScreenReader::named(const QString& application,
                                                      const QString& name) const {
    return find(application, [&](const Node& node) { return node.name == name; });
}

QRect ScreenReader::extents(const Node& node) const {
    // 0: coordinates on the screen.
    const QDBusMessage reply = call(bus_, node.service, node.path, u"org.a11y.atspi.Component"_s,
                                    u"GetExtents"_s, {QVariant::fromValue(uint(0))});
    // The zero above is wrapped as uint because D-Bus arguments carry their type: a plain int
    // would be sent as signed, where the method takes an unsigned number.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

// The range runs from offset 0 to -1, which stands for the end of the text. A failure gives an
// empty string, just as an empty field does.
QString ScreenReader::text(const Node& node) const {
    const QDBusMessage reply =
        call(bus_, node.service, node.path, u"org.a11y.atspi.Text"_s, u"GetText"_s, {0, -1});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().toString();
}

bool ScreenReader::isFocused(const Node& node) const {
    return hasState(bus_, node.service, node.path, stateFocused);
}

bool ScreenReader::inActiveWindow(const Node& node) const {
    // The active state belongs to the window and not to the objects in it, so the path remembered
    // during the walk is asked.
    return hasState(bus_, node.service, node.windowPath, stateActive);
}

// Runs the object's first action, index 0. True needs both an answer and the object's own report
// of success.
bool ScreenReader::press(const Node& node) const {
    const QDBusMessage reply =
        call(bus_, node.service, node.path, u"org.a11y.atspi.Action"_s, u"DoAction"_s, {0});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

// Asks two more questions for each node after the walk, and the walk's time bound does not cover
// them. A role that cannot be read is printed as 0.
QString ScreenReader::dump(const QString& application) const {
    QString lines;
    for (const Node& node : showing(application)) {
        quint32 role = 0;
        const QDBusMessage asked = call(bus_, node.service, node.path, accessible, u"GetRole"_s);
        if (asked.type() == QDBusMessage::ReplyMessage && !asked.arguments().isEmpty())
            role = asked.arguments().first().toUInt();
        const QString description = property(bus_, node.service, node.path, u"Description"_s);
        // The three texts are filled in by one arg call, so a name that itself contains "%3" is
        // printed as it stands and not replaced.
        lines += u"  [%1] %2 (%3) in %4\n"_s.arg(role).arg(node.name, description, node.window);
    }
    return lines;
}

}  // namespace vesk::e2e
