// A status item's context menu as the desktop's tray reads it over the bus
// (com.canonical.dbusmenu): the tray draws the menu itself, asks for the
// entries' labels and states, says when it opens the menu, and sends the
// user's click back. The entries are the owner's actions, each shown as it
// is at the moment the tray asks.
//
// Any program on the session bus may call it, with lists as long as a
// message holds: the work and the answer of a call are bounded by the
// menu's own size (ids named twice count once, unknown ids are dropped or
// reported a few at a time), and a call about an entry or property that is
// not there is answered with InvalidArgs, never left without an answer.
#pragma once

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QAction;

namespace vesk::platform {

class DBusMenuExporter final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // An entry and the entries under it: (ia{sv}av), each child a variant
    // holding one such.
    struct LayoutItem {
        int id = 0;
        QVariantMap properties;
        QList<LayoutItem> children;
    };
    // An entry's properties: (ia{sv}).
    struct ItemProperties {
        int id = 0;
        QVariantMap properties;
    };
    // Properties an entry no longer has: (ias).
    struct RemovedProperties {
        int id = 0;
        QStringList names;
    };
    // One of a group of events: (isvu).
    struct MenuEvent {
        int id = 0;
        QString eventId;
        QDBusVariant data;
        uint timestamp = 0;
    };

    // The most unknown ids one answer lists in its idErrors.
    static constexpr int reportedErrors = 64;

    explicit DBusMenuExporter(QObject* parent = nullptr);

    // Makes the types above known to the bus; before an exporter is put on
    // a connection.
    static void registerTypes();

    // The entries, in order (not owned; a null entry is a separator).
    void setActions(const QList<QAction*>& actions);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // The tray's calls.
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                vesk::platform::DBusMenuExporter::LayoutItem& layout);
    Q_SCRIPTABLE QList<vesk::platform::DBusMenuExporter::ItemProperties> GetGroupProperties(
        const QList<int>& ids, const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data,
                            uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(
        const QList<vesk::platform::DBusMenuExporter::MenuEvent>& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

public:
    // The label the tray shows for an action's text: its mnemonic marked
    // with "_" instead of "&", and a plain "_" doubled.
    static QString label(const QString& text);

signals:
    Q_SCRIPTABLE void ItemsPropertiesUpdated(
        const QList<vesk::platform::DBusMenuExporter::ItemProperties>& updated,
        const QList<vesk::platform::DBusMenuExporter::RemovedProperties>& removed);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

    // The tray is about to open the menu: the owner brings its entries up
    // to date.
    void aboutToShow();

private:
    // The properties a caller asked for: every one, or those of the names
    // that an entry can have (a long list of names is read once).
    struct Wanted {
        bool all = true;
        QStringList names;
    };
    static Wanted wanted(const QStringList& names);
    QVariantMap propertiesOf(int id, const Wanted& wanted) const;
    bool known(int id) const { return id >= 0 && id <= actions_.size(); }
    void changed(QAction* action);
    bool triggerEntry(int id);
    // The owner is told once, however many times a call names the root.
    bool openRoot();
    // Answers the call with InvalidArgs (when it came over the bus).
    void refuse(const QString& why);

    QList<QPointer<QAction>> actions_;
    QList<QMetaObject::Connection> watching_;
    uint revision_ = 1;
};

const QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::LayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::LayoutItem& item);
const QDBusArgument& operator<<(QDBusArgument& argument,
                                const DBusMenuExporter::ItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::ItemProperties& item);
const QDBusArgument& operator<<(QDBusArgument& argument,
                                const DBusMenuExporter::RemovedProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument,
                                DBusMenuExporter::RemovedProperties& item);
const QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuExporter::MenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuExporter::MenuEvent& event);

}  // namespace vesk::platform

Q_DECLARE_METATYPE(vesk::platform::DBusMenuExporter::LayoutItem)
Q_DECLARE_METATYPE(vesk::platform::DBusMenuExporter::ItemProperties)
Q_DECLARE_METATYPE(vesk::platform::DBusMenuExporter::RemovedProperties)
Q_DECLARE_METATYPE(vesk::platform::DBusMenuExporter::MenuEvent)
