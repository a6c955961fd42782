// A stand-in for systemd-resolved on a bus of the test's own: each link call
// it gets is written to a record, and answered.
#include "FakeCore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QString>
#include <QVariant>

namespace vesk::fakecore {
namespace {

// systemd-resolved's link calls, as far as the service uses them.
class FakeResolved : public QDBusVirtualObject {
public:
    explicit FakeResolved(QFile* record) : record_(record) {}

    QString introspect(const QString&) const override { return {}; }

    // Every call is taken, whatever its interface or member name, and gets an empty reply. The
    // line is flushed before the reply is sent, so a caller that has its answer can already find
    // the call in the record. A call of SetLinkDefaultRoute with 3 and true becomes
    // "SetLinkDefaultRoute 3 true".
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        QByteArray line = message.member().toUtf8();
        for (const QVariant& argument : message.arguments()) {
            line += ' ';
            // Qt hands over arrays and structures still packed in a QDBusArgument, while plain
            // numbers, strings and booleans arrive as ordinary variants. Only the packed ones need
            // array() to walk them.
            if (argument.canConvert<QDBusArgument>()) {
                line += array(argument.value<QDBusArgument>(), message.member());
            } else if (argument.typeId() == QMetaType::Bool) {
                line += argument.toBool() ? "true" : "false";
            } else {
                line += argument.toString().toUtf8();
            }
        }
        record_->write(line + '\n');
        record_->flush();
        bus.send(message.createReply());
        return true;
    }

private:
    // a(iay) as family:address, a(sb) as domain:routing-only.
    static QByteArray array(const QDBusArgument& argument, const QString& member) {
        QByteArray out;
        argument.beginArray();
        while (!argument.atEnd()) {
            argument.beginStructure();
            // The reads must match the signature the caller sent, so the member name picks the
            // shape of each element. Any array that is not SetLinkDNS's is read as pairs of a
            // string and a boolean; a call with another shape needs a branch of its own.
            if (member == u"SetLinkDNS") {
                int family = 0;
                QByteArray bytes;
                argument >> family >> bytes;
                QByteArray text;
                for (const char byte : bytes)
                    text += (text.isEmpty() ? "" : ".") + QByteArray::number(quint8(byte));
                out += QByteArray::number(family) + ':' + text;
            } else {
                QString name;
                bool routing = false;
                argument >> name >> routing;
                out += name.toUtf8() + ':' + (routing ? "true" : "false");
            }
            argument.endStructure();
        }
        argument.endArray();
        return out;
    }

    QFile* record_;
};

}  // namespace

int fakeResolved(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile record(QString::fromLocal8Bit(argv[3]));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return 6;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("bus"));
    FakeResolved resolved(&record);
    // The object is in place before the name is claimed, so a caller that finds the name never
    // reaches a bus peer with nothing at that path.
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/resolve1"), &resolved) ||
        !bus.registerService(QStringLiteral("org.freedesktop.resolve1")))
        return 7;
    // Written only once the name is held, and flushed at once, so a test that waits for this line
    // can start the service right after it.
    record.write("ready\n");
    record.flush();
    return app.exec();
}

}  // namespace vesk::fakecore
