#include "ScreenReader.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace vesk::e2e {

namespace {

constexpr int callTimeoutMs = 5000;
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
    // itself be waiting for the test (for the clipboard it owns).
    return bus.call(message, QDBus::BlockWithGui, callTimeoutMs);
}

QString property(const QDBusConnection& bus, const QString& service, const QString& path,
                 const QString& name) {
    const QDBusMessage reply = call(bus, service, path, u"org.freedesktop.DBus.Properties"_s,
                                    u"Get"_s, {accessible, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

QList<std::pair<QString, QString>> children(const QDBusConnection& bus, const QString& service,
                                            const QString& path) {
    const QDBusMessage reply = call(bus, service, path, accessible, u"GetChildren"_s);
    QList<std::pair<QString, QString>> found;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return found;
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

bool hasState(const QDBusConnection& bus, const QString& service, const QString& path, int state) {
    const QDBusMessage reply = call(bus, service, path, accessible, u"GetState"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QDBusArgument words = reply.arguments().first().value<QDBusArgument>();
    QList<uint> bits;
    words >> bits;
    return bits.size() > state / 32 && (bits.at(state / 32) & (1u << (state % 32)));
}

bool isShowing(const QDBusConnection& bus, const QString& service, const QString& path) {
    return hasState(bus, service, path, stateShowing);
}

}  // namespace

QString ScreenReader::join(const QString& sessionAddress) {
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
    bus_ = QDBusConnection::connectToBus(address, u"e2e-accessibility-"_s + suffix);
    if (!bus_.isConnected()) return u"the accessibility bus does not answer: "_s + address;
    return {};
}

QString ScreenReader::applicationOf(qint64 pid) const {
    if (!bus_.isConnected() || !bus_.interface()) return {};
    const QStringList names = bus_.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        if (!name.startsWith(u':')) continue;
        if (bus_.interface()->servicePid(name).value() == uint(pid)) return name;
    }
    return {};
}

QList<ScreenReader::Node> ScreenReader::showing(const QString& application) const {
    QList<Node> found;
    if (application.isEmpty()) return found;
    const std::function<void(const QString&, const QString&, const Node*, int)> walk =
        [&](const QString& service, const QString& path, const Node* top, int depth) {
            if (depth > 64) return;
            for (const auto& [owner, child] : children(bus_, service, path)) {
                if (!isShowing(bus_, owner, child)) continue;
                Node node;
                node.service = owner;
                node.path = child;
                node.name = property(bus_, owner, child, u"Name"_s);
                node.description = property(bus_, owner, child, u"Description"_s);
                const QDBusMessage role = call(bus_, owner, child, accessible, u"GetRole"_s);
                if (role.type() == QDBusMessage::ReplyMessage && !role.arguments().isEmpty())
                    node.role = role.arguments().first().toUInt();
                node.window = top ? top->window : node.name;
                node.windowPath = top ? top->windowPath : node.path;
                found.append(node);
                walk(owner, child, top ? top : &node, depth + 1);
            }
        };
    walk(application, rootPath, nullptr, 0);
    return found;
}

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
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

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
    return hasState(bus_, node.service, node.windowPath, stateActive);
}

bool ScreenReader::press(const Node& node) const {
    const QDBusMessage reply =
        call(bus_, node.service, node.path, u"org.a11y.atspi.Action"_s, u"DoAction"_s, {0});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

QString ScreenReader::dump(const QString& application) const {
    QString lines;
    for (const Node& node : showing(application))
        lines += u"  [%1] %2 (%3) in %4\n"_s.arg(node.role).arg(node.name, node.description,
                                                                node.window);
    return lines;
}

}  // namespace vesk::e2e
