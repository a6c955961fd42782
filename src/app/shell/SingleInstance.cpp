#include "SingleInstance.h"

#include "UrlRouting.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaObject>

namespace vesk {

namespace {
// A busy program still answers within this; a hung one is not waited for.
constexpr int answerWithinMs = 5000;
}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (registered_) bus_.unregisterObject(QString::fromLatin1(objectPath));
}

bool SingleInstance::claim(bool afterUpdate) {
    if (!bus_.isConnected() || !bus_.interface()) return true;
    if (!registered_)
        registered_ = bus_.registerObject(QString::fromLatin1(objectPath), this,
                                          QDBusConnection::ExportScriptableSlots);
    const auto reply =
        bus_.interface()->registerService(name_,
                                          afterUpdate ? QDBusConnectionInterface::QueueService
                                                      : QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) return true;  // the bus refused to say: run alone
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) return true;
    // Queued behind the ending program: the name comes when it goes.
    return afterUpdate && reply.value() == QDBusConnectionInterface::ServiceQueued;
}

bool SingleInstance::forward(const QStringList& urls) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(name_, QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Open"));
    call << UrlRouting::acceptable(urls);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, answerWithinMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Open(const QStringList& urls) {
    // Anything the other launch was started with beyond its URLs (such as
    // "--connect") is not taken from it; what remains is checked again here.
    const QStringList accepted = UrlRouting::acceptable(urls);
    if (!onOpen) return;
    // Answer the caller first; the routing may open windows.
    QMetaObject::invokeMethod(
        this,
        [this, accepted] {
            if (onOpen) onOpen(accepted);
        },
        Qt::QueuedConnection);
}

}  // namespace vesk
