/*
 * Answers the tray's menu calls for a flat list of actions, where id 0 is the root and id n is the
 * action at index n - 1. Calls that read narrow the requested names with wanted() and have
 * propertiesOf() build the values afresh from the actions. Clicks go through triggerEntry(), which
 * only queues the action; openings emit aboutToShow(), during which the owner may replace or
 * change the entries. revision_ rises with each new list and each reported change, and openRoot()
 * compares it to tell the tray whether to read again. The stream operators at the end set the
 * order of fields on the wire.
 */
#include "DBusMenuExporter.h"

#include <QAction>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>

namespace vesk::platform {

namespace {

// The root entry, which holds the others.
constexpr int menuRoot = 0;

// Every property an entry can have.
const QStringList& everyProperty() {
    // wanted() picks from this list, so a property added to propertiesOf() has to be added here
    // too, or asking for it by name yields nothing.
    static const QStringList names{
        QStringLiteral("children-display"),
        QStringLiteral("type"),
        QStringLiteral("label"),
        QStringLiteral("enabled"),
        QStringLiteral("visible"),
        QStringLiteral("toggle-type"),
        QStringLiteral("toggle-state"),
    };
    return names;
}

// Unknown ids to report, each once and no more than a few: a caller may
// name a million.
class IdErrors {
public:
    void add(int id) {
        // The size is tested before anything is stored, so seen_ stays as small as the list: of
        // 100 different unknown ids the first 64 are kept.
        if (list_.size() >= DBusMenuExporter::reportedErrors || seen_.contains(id)) return;
        seen_.insert(id);
        list_.append(id);
    }
    const QList<int>& list() const { return list_; }

private:
    QSet<int> seen_;
    QList<int> list_;
};

}  // namespace

DBusMenuExporter::DBusMenuExporter(QObject* parent) : QObject(parent) {}

void DBusMenuExporter::registerTypes() {
    // The static's initializer runs once, however many exporters ask for it.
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
    // The actions belong to the owner and may outlive this list; without disconnecting, one kept
    // across two calls would report each change twice.
    for (const QMetaObject::Connection& c : std::as_const(watching_)) disconnect(c);
    watching_.clear();
    actions_.clear();
    for (QAction* action : actions) {
        // A null action is stored as well, since ids follow from positions and leaving it out
        // would shift those after it.
        actions_.append(action);
        if (action)
            watching_.append(
                connect(action, &QAction::changed, this, [this, action] { changed(action); }));
    }
    // Raised before it is sent, so the signal carries the new revision. It rises even when the
    // same actions are set again.
    emit LayoutUpdated(++revision_, menuRoot);
}

QString DBusMenuExporter::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

// "&Open my_file && more" becomes "_Open my__file & more".
QString DBusMenuExporter::label(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_') {
            out += QStringLiteral("__");
        } else if (c == u'&') {
            // "&&" is a plain "&"; "&x" marks x; a last "&" is dropped.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                out += u'&';
                // Steps over the second "&", which would otherwise be read as the start of a
                // mnemonic.
                ++i;
            } else if (i + 1 < text.size()) {
                // Only the mark is written here; the next pass adds the marked character itself.
                out += u'_';
            }
        } else {
            out += c;
        }
    }
    return out;
}

DBusMenuExporter::Wanted DBusMenuExporter::wanted(const QStringList& names) {
    if (names.isEmpty()) return {};
    // From here on "all" is false, so a list of nothing but unknown names gives no properties,
    // whereas an empty list gives every one.
    Wanted out{false, {}};
    for (const QString& name : everyProperty())
        if (names.contains(name)) out.names.append(name);
    return out;
}

void DBusMenuExporter::refuse(const QString& why) {
    // Outside a bus call there is no message to answer, so a direct call just gets the caller's
    // return value. Once an error reply is sent, Qt does not send that value.
    if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, why);
}

QVariantMap DBusMenuExporter::propertiesOf(int id, const Wanted& wanted) const {
    QVariantMap all;
    if (id == menuRoot) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else {
        // The pointer is null for an entry given as null and also for an action deleted since;
        // both are shown as separators, so the ids after them stay valid.
        const QAction* action = actions_.value(id - 1);
        if (!action || action->isSeparator()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
            // Told only when hidden, because the protocol takes an absent "visible" as true.
            if (action && !action->isVisible()) all.insert(QStringLiteral("visible"), false);
        } else {
            all.insert(QStringLiteral("label"), label(action->text()));
            all.insert(QStringLiteral("enabled"), action->isEnabled());
            all.insert(QStringLiteral("visible"), action->isVisible());
            if (action->isCheckable()) {
                // Belonging to an action group is what makes the mark a radio button.
                all.insert(QStringLiteral("toggle-type"), action->actionGroup()
                                                              ? QStringLiteral("radio")
                                                              : QStringLiteral("checkmark"));
                all.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
            }
        }
    }
    if (wanted.all) return all;
    QVariantMap out;
    for (const QString& name : wanted.names)
        if (const auto it = all.constFind(name); it != all.constEnd()) out.insert(name, *it);
    return out;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 LayoutItem& layout) {
    layout = {};
    if (!known(parentId)) {
        refuse(QStringLiteral("no menu entry %1").arg(parentId));
        return revision_;
    }
    const Wanted names = wanted(propertyNames);
    // The entry itself is described at any depth. As the menu is flat, a depth of -1, 1 or 5 gives
    // the same answer.
    layout.id = parentId;
    layout.properties = propertiesOf(parentId, names);
    // Only the root has entries under it; a depth of 0 asks for none.
    if (parentId == menuRoot && recursionDepth != 0)
        for (int i = 0; i < actions_.size(); ++i)
            layout.children.append({i + 1, propertiesOf(i + 1, names), {}});
    return revision_;
}

QList<DBusMenuExporter::ItemProperties> DBusMenuExporter::GetGroupProperties(
    const QList<int>& ids, const QStringList& propertyNames) {
    const Wanted names = wanted(propertyNames);
    QList<ItemProperties> out;
    if (ids.isEmpty()) {
        // None named: every entry.
        for (int id = 0; id <= actions_.size(); ++id) out.append({id, propertiesOf(id, names)});
        return out;
    }
    // Each entry once, in the order first named; unknown ids have nothing.
    QList<bool> given(actions_.size() + 1, false);
    for (const int id : ids) {
        if (!known(id) || given[id]) continue;
        // Marks the id as answered, so ids 2, 2, 1 give entry 2 and then entry 1.
        given[id] = true;
        out.append({id, propertiesOf(id, names)});
        // Every entry, root included, has been given, so the rest of a long list need not be read:
        // with three actions this stops at four.
        if (out.size() == given.size()) break;
    }
    return out;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    // Invalid both for an unknown id and for a property the entry lacks at the moment, such as
    // "label" on a separator.
    const QVariant value = known(id) ? propertiesOf(id, wanted({name})).value(name) : QVariant();
    if (!value.isValid()) {
        refuse(known(id) ? QStringLiteral("menu entry %1 has no property %2").arg(id).arg(name)
                         : QStringLiteral("no menu entry %1").arg(id));
        // Never sent: an empty value cannot go over the bus.
        return QDBusVariant(QString());
    }
    return QDBusVariant(value);
}

// True means the action was queued, not that it ran.
bool DBusMenuExporter::triggerEntry(int id) {
    if (id == menuRoot || !known(id)) return false;
    QPointer<QAction> action = actions_.value(id - 1);
    if (!action || action->isSeparator()) return false;
    // Run after the tray's call has been answered: the action may open
    // windows or end the program.
    QTimer::singleShot(0, this, [action] {
        // Checked again because the action may have been deleted, disabled or hidden since the
        // call. With this object as the timer's context, nothing runs once the exporter is gone.
        if (action && action->isEnabled() && action->isVisible()) action->trigger();
    });
    return true;
}

bool DBusMenuExporter::openRoot() {
    // An owner connected directly runs inside the emit, so a setActions() or a changed action
    // there has already raised revision_ when it is compared.
    const uint before = revision_;
    emit aboutToShow();
    return revision_ != before;
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    if (!known(id)) {
        refuse(QStringLiteral("no menu entry %1").arg(id));
        return;
    }
    // Other events on a known entry are accepted and do nothing.
    if (eventId == u"clicked")
        triggerEntry(id);
    else if (eventId == u"opened" && id == menuRoot)
        emit aboutToShow();
}

QList<int> DBusMenuExporter::EventGroup(const QList<MenuEvent>& events) {
    IdErrors errors;
    // One click per entry and one opening of the menu, however many the
    // group repeats: a user's clicks come one call each.
    QList<bool> clicked(actions_.size() + 1, false);
    bool opened = false;
    // An empty group is no error. Otherwise one known id is enough for a normal answer that lists
    // the unknown ones.
    bool anyKnown = events.isEmpty();
    for (const MenuEvent& event : events) {
        if (!known(event.id)) {
            errors.add(event.id);
            continue;
        }
        anyKnown = true;
        if (event.eventId == u"clicked" && !clicked[event.id]) {
            clicked[event.id] = true;
            triggerEntry(event.id);
        } else if (event.eventId == u"opened" && event.id == menuRoot && !opened) {
            opened = true;
            emit aboutToShow();
        }
    }
    if (!anyKnown) refuse(QStringLiteral("none of the menu entries is there"));
    return errors.list();
}

bool DBusMenuExporter::AboutToShow(int id) {
    if (!known(id)) {
        refuse(QStringLiteral("no menu entry %1").arg(id));
        return false;
    }
    // For an entry other than the root the answer is false and the owner is not told.
    return id == menuRoot && openRoot();
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    IdErrors errors;
    bool root = false;
    bool anyKnown = ids.isEmpty();
    for (const int id : ids) {
        if (!known(id))
            errors.add(id);
        else
            anyKnown = true;
        // Only noted here, so the owner is told after the whole list has been read, and once at
        // most.
        root = root || id == menuRoot;
    }
    idErrors = errors.list();
    if (!anyKnown) {
        refuse(QStringLiteral("none of the menu entries is there"));
        return {};
    }
    // Only the root has entries to bring up to date.
    if (root && openRoot()) return {menuRoot};
    return {};
}

void DBusMenuExporter::changed(QAction* action) {
    // indexOf() gives -1 for an action no longer in the list, which becomes 0 here and is dropped
    // below; 0 is the root's id and never an action's.
    const int id = int(actions_.indexOf(action)) + 1;
    if (id <= 0) return;
    // Raised for a mere property change as well, so openRoot() also notices an entry altered while
    // the menu is about to show.
    ++revision_;
    // The empty Wanted stands for all, so the tray gets the entry's full set of properties, not
    // just the one that changed.
    emit ItemsPropertiesUpdated({{id, propertiesOf(id, {})}}, {});
}

const QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::LayoutItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named so that an entry without children still writes an array of
    // variants. Children are wrapped in variants because a D-Bus signature cannot contain itself.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuExporter::LayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::LayoutItem& item) {
    // Cleared first, since children are appended below and would otherwise join those already in
    // the item.
    item = {};
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DBusMenuExporter::LayoutItem inner;
        const QVariant value = child.variant();
        // A child read off the bus is still an undecoded argument and comes back through this same
        // operator, level by level. One that is already a LayoutItem is taken as it is, and
        // anything else leaves an empty item with id 0.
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

const QDBusArgument& operator<<(QDBusArgument& argument,
                                const DBusMenuExporter::RemovedProperties& item) {
    argument.beginStructure();
    // The order of fields is the wire format; the reader below has to match it.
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

const QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::MenuEvent& event) {
    argument.beginStructure();
    // Written as id, event name, data and time, the (isvu) of the protocol; the reader has to take
    // them in the same order.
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
