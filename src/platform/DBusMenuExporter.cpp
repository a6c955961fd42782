/*
 * Publishes a flat list of QActions as a menu over D-Bus, in the dbusmenu protocol that system
 * trays read. The root has id 0 and an action's id is its position in `actions_` plus 1, so ids
 * hold only until the next setActions. propertiesOf describes an entry for the layout, the
 * property queries and the change signal alike. `revision_` grows with a new list or a changed
 * action, which is how AboutToShow notices a difference. Clicks arrive through Event and run later
 * from the event loop. registerTypes has to run before the custom types travel.
 */
#include "DBusMenuExporter.h"

#include <QAction>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QTimer>

namespace vesk::platform {

namespace {

// The root entry, which holds the others.
constexpr int menuRoot = 0;

}  // namespace

DBusMenuExporter::DBusMenuExporter(QObject* parent) : QObject(parent) {}

void DBusMenuExporter::registerTypes() {
    // The static's initialiser runs once however often this is called, also from several threads.
    static const bool once = [] {
        qDBusRegisterMetaType<LayoutItem>();
        qDBusRegisterMetaType<ItemProperties>();
        qDBusRegisterMetaType<QList<ItemProperties>>();
        qDBusRegisterMetaType<RemovedProperties>();
        qDBusRegisterMetaType<QList<RemovedProperties>>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<QList<MenuEvent>>();
        return true;
    }();
    (void)once;
}

void DBusMenuExporter::setActions(const QList<QAction*>& actions) {
    // The old connections are cut first, or an action in both the old and the new list would
    // announce each change twice.
    for (const QMetaObject::Connection& c : std::as_const(watching_)) disconnect(c);
    watching_.clear();
    actions_.clear();
    for (QAction* action : actions) {
        // A null action keeps its place, since ids follow positions; propertiesOf shows it as a
        // separator.
        actions_.append(action);
        if (action)
            watching_.append(
                connect(action, &QAction::changed, this, [this, action] { changed(action); }));
    }
    // The revision is raised before the signal so that the tray gets the new number; naming the
    // root marks the whole menu as changed.
    emit LayoutUpdated(++revision_, menuRoot);
}

QString DBusMenuExporter::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

// Qt marks an access key with "&", dbusmenu with "_": "Save && _Quit &Now" becomes "Save & __Quit
// _Now".
QString DBusMenuExporter::label(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Doubled, or the tray would take it as the mark of an access key.
        if (c == u'_') {
            out += QStringLiteral("__");
        } else if (c == u'&') {
            // "&&" is a plain "&"; "&x" marks x; a last "&" is dropped.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                out += u'&';
                ++i;
            } else if (i + 1 < text.size()) {
                out += u'_';
            }
        } else {
            out += c;
        }
    }
    return out;
}

QVariantMap DBusMenuExporter::propertiesOf(int id, const QStringList& names) const {
    QVariantMap all;
    if (id == menuRoot) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else {
        const QAction* action = actions_.value(id - 1);
        if (!action || action->isSeparator()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
            // Visible is the protocol's default, so only a hidden separator says anything.
            if (action && !action->isVisible()) all.insert(QStringLiteral("visible"), false);
        } else {
            all.insert(QStringLiteral("label"), label(action->text()));
            all.insert(QStringLiteral("enabled"), action->isEnabled());
            all.insert(QStringLiteral("visible"), action->isVisible());
            if (action->isCheckable()) {
                // Membership of an action group makes a radio entry; whether the group is
                // exclusive is not looked at.
                all.insert(QStringLiteral("toggle-type"), action->actionGroup()
                                                              ? QStringLiteral("radio")
                                                              : QStringLiteral("checkmark"));
                all.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
            }
        }
    }
    // An empty list of names asks for everything; otherwise names the entry does not have are left
    // out without an error.
    if (names.isEmpty()) return all;
    QVariantMap wanted;
    for (const QString& name : names)
        if (const auto it = all.constFind(name); it != all.constEnd()) wanted.insert(name, *it);
    return wanted;
}

// The menu is one level deep, so a depth of 1 and the protocol's -1 for no limit give the same
// tree.
uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 LayoutItem& layout) {
    // An unknown parent leaves this empty layout as the answer, still with the current revision.
    layout = {};
    if (!known(parentId)) return revision_;
    layout.id = parentId;
    layout.properties = propertiesOf(parentId, propertyNames);
    // Only the root has entries under it; a depth of 0 asks for none.
    if (parentId == menuRoot && recursionDepth != 0)
        for (int i = 0; i < actions_.size(); ++i)
            layout.children.append({i + 1, propertiesOf(i + 1, propertyNames), {}});
    return revision_;
}

QList<DBusMenuExporter::ItemProperties> DBusMenuExporter::GetGroupProperties(
    const QList<int>& ids, const QStringList& propertyNames) {
    QList<ItemProperties> out;
    if (ids.isEmpty()) {
        // None named: every entry.
        for (int id = 0; id <= actions_.size(); ++id)
            out.append({id, propertiesOf(id, propertyNames)});
        return out;
    }
    // Unknown ids are left out, so the answer can be shorter than the request.
    for (const int id : ids)
        if (known(id)) out.append({id, propertiesOf(id, propertyNames)});
    return out;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    return QDBusVariant(known(id) ? propertiesOf(id, {name}).value(name) : QVariant());
}

// The result says that the click was accepted, not that the action ran: that is decided when the
// timer fires.
bool DBusMenuExporter::triggerEntry(int id) {
    if (id == menuRoot || !known(id)) return false;
    // Held by QPointer because the action may be deleted before the timer fires.
    QPointer<QAction> action = actions_.value(id - 1);
    if (!action || action->isSeparator()) return false;
    // Run after the tray's call has been answered: the action may open
    // windows or end the program.
    QTimer::singleShot(0, this, [action] {
        // The state is read at this moment, as the action may have been disabled or hidden since
        // the click.
        if (action && action->isEnabled() && action->isVisible()) action->trigger();
    });
    return true;
}

// Other event names are ignored. "opened" on the root and AboutToShow both emit aboutToShow, so a
// tray that sends both makes the listeners run twice for one opening.
void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (eventId == u"clicked")
        triggerEntry(id);
    else if (eventId == u"opened" && id == menuRoot)
        emit aboutToShow();
}

// Unknown ids are collected for the answer while the other events still run, in the order given.
QList<int> DBusMenuExporter::EventGroup(const QList<MenuEvent>& events) {
    QList<int> errors;
    for (const MenuEvent& event : events) {
        if (!known(event.id)) {
            errors.append(event.id);
            continue;
        }
        Event(event.id, event.eventId, event.data, event.timestamp);
    }
    return errors;
}

// A directly connected listener can call setActions or alter an action while the signal is
// emitted. Either raises the revision, and the true result tells the tray to fetch the menu again.
// A queued listener would run too late to be noticed here.
bool DBusMenuExporter::AboutToShow(int id) {
    if (id != menuRoot) return false;
    const uint before = revision_;
    emit aboutToShow();
    return revision_ != before;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    QList<int> updates;
    idErrors.clear();
    for (const int id : ids) {
        if (!known(id))
            idErrors.append(id);
        else if (AboutToShow(id))
            updates.append(id);
    }
    return updates;
}

void DBusMenuExporter::changed(QAction* action) {
    // indexOf gives -1 for an action not in the list, which makes 0 and ends here; position 2
    // makes id 3.
    const int id = int(actions_.indexOf(action)) + 1;
    if (id <= 0) return;
    ++revision_;
    emit ItemsPropertiesUpdated({{id, propertiesOf(id, {})}}, {});
}

const QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::LayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // Each child travels inside a variant, because a D-Bus signature cannot contain itself. Naming
    // the element type lets an empty array still carry its signature.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuExporter::LayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::LayoutItem& item) {
    item = {};
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DBusMenuExporter::LayoutItem inner;
        // A child read off the bus is still an undecoded QDBusArgument and goes through this same
        // operator; one wrapped within the process is already a LayoutItem. Anything else adds an
        // empty item, so the number of children is kept.
        const QVariant value = child.variant();
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> inner;
        else if (value.canConvert<DBusMenuExporter::LayoutItem>())
            inner = value.value<DBusMenuExporter::LayoutItem>();
        item.children.append(inner);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The order of the members is the wire format, so this and the reader below have to change
// together.
const QDBusArgument& operator<<(QDBusArgument& argument,
                                const DBusMenuExporter::ItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::ItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

// The second member holds just the names of properties, without values, unlike ItemProperties.
const QDBusArgument& operator<<(QDBusArgument& argument,
                                const DBusMenuExporter::RemovedProperties& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::RemovedProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

// The members follow the order of Event's arguments: id, event name, data, timestamp.
const QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::MenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::MenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

}  // namespace vesk::platform
