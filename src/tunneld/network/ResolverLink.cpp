/*
 * Builds the D-Bus messages that set and revert a link's resolver, and filters resolved's server
 * list into a file for the core. The message builders and the filter are static and send nothing
 * themselves; set and revert send the messages over bus_. set records the link in setIndex_
 * without waiting for answers, and revert acts only on a recorded link. The file side needs no
 * object: prepareCoreFile calls writeCoreFile, which takes its text from forCore and writes only
 * when it differs.
 */
#include "ResolverLink.h"

#include "system/StateFolder.h"
#include "tunnel/TunnelLog.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

// Writing and reading must take the fields in the same order, since D-Bus carries them by
// position: an address is the structure (iay), an int and a byte array.
QDBusArgument& operator<<(QDBusArgument& argument, const ResolverLink::Address& address) {
    argument.beginStructure();
    argument << address.family << address.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ResolverLink::Address& address) {
    argument.beginStructure();
    argument >> address.family >> address.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ResolverLink::Domain& domain) {
    argument.beginStructure();
    argument << domain.name << domain.routingOnly;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ResolverLink::Domain& domain) {
    argument.beginStructure();
    argument >> domain.name >> domain.routingOnly;
    argument.endStructure();
    return argument;
}

namespace {

const QString service = u"org.freedesktop.resolve1"_s;
const QString path = u"/org/freedesktop/resolve1"_s;
const QString manager = u"org.freedesktop.resolve1.Manager"_s;
// The core's file in the state folder.
const QString coreName = u"core-resolv.conf"_s;

// The messages carry lists of these types, so the lists are registered beside their elements. The
// static's initializer runs once, however often this is called.
void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<ResolverLink::Address>();
        qDBusRegisterMetaType<QList<ResolverLink::Address>>();
        qDBusRegisterMetaType<ResolverLink::Domain>();
        qDBusRegisterMetaType<QList<ResolverLink::Domain>>();
        return true;
    }();
    (void)once;
}

QDBusMessage call(const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, manager, method);
    message.setArguments(arguments);
    // resolved would otherwise ask polkit, which has no one to ask here.
    message.setInteractiveAuthorizationAllowed(false);
    return message;
}

}  // namespace

ResolverLink::ResolverLink(QDBusConnection bus) : bus_(std::move(bus)) {
    registerTypes();
}

QList<QDBusMessage> ResolverLink::settingCalls(int linkIndex, const QString& resolver) {
    registerTypes();
    QHostAddress address;
    if (linkIndex <= 0 || !address.setAddress(resolver)) return {};
    Address entry;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        const char bytes[4] = {char(v4 >> 24), char(v4 >> 16), char(v4 >> 8), char(v4)};
        entry = {AF_INET, QByteArray(bytes, 4)};
    } else {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        entry = {AF_INET6, QByteArray(reinterpret_cast<const char*>(v6.c), 16)};
    }
    // The root domain with routingOnly true is the "~." form.
    return {
        call(u"SetLinkDNS"_s, {linkIndex, QVariant::fromValue(QList<Address>{entry})}),
        call(u"SetLinkDomains"_s, {linkIndex, QVariant::fromValue(QList<Domain>{{u"."_s, true}})}),
        call(u"SetLinkDefaultRoute"_s, {linkIndex, true}),
    };
}

QByteArray ResolverLink::forCore(const QByteArray& resolvedFile, const QString& tunnelResolver) {
    QByteArray out;
    for (const QByteArray& line : resolvedFile.split('\n')) {
        // Tabs and runs of blanks become one space, so the split gives clean words; an empty line
        // or a comment matches neither keyword and is dropped.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.value(0) != "nameserver" && words.value(0) != "options") continue;
        if (words.value(0) == "nameserver") {
            QHostAddress address;
            if (words.size() != 2 || !address.setAddress(QString::fromLatin1(words.value(1))))
                continue;
            if (address.isLoopback() || address == QHostAddress(tunnelResolver)) continue;
        }
        out += words.join(' ') + '\n';
    }
    return out;
}

QString ResolverLink::coreFile(const QString& stateFolder) {
    return stateFolder + u'/' + coreName;
}

QString ResolverLink::stubFile() {
    return u"/run/systemd/resolve/stub-resolv.conf"_s;
}

QString ResolverLink::resolvedFile() {
    return u"/run/systemd/resolve/resolv.conf"_s;
}

bool ResolverLink::writeCoreFile(const QString& stateFolder, const QString& resolvedPath,
                                 const QString& tunnelResolver) {
    QFile resolved(resolvedPath);
    if (!resolved.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = forCore(resolved.read(64 * 1024), tunnelResolver);
    const std::optional<StateFolder> folder = StateFolder::claim(stateFolder);
    if (!folder) return false;
    // Root writes it: a link planted in its place is never followed.
    quelt::Descriptor fd = folder->open(coreName, O_RDWR | O_CREAT, 0600);
    if (!fd) return false;
    QFile file;
    if (!file.open(fd.get(), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) return false;
    // The file closes it from now on.
    [[maybe_unused]] const int handed = fd.release();
    // Sizes are compared first, then the bytes. readAll leaves the position at the end, hence the
    // seek, and the file is emptied first so that a shorter text leaves no tail of the old one.
    if (file.size() != text.size() || file.readAll() != text) {
        if (!file.resize(0) || !file.seek(0) || file.write(text) != text.size()) return false;
    }
    // The core reads it through the bind alone, as its own account.
    return file.flush() && ::fchmod(file.handle(), 0644) == 0;
}

void ResolverLink::prepareCoreFile(const QString& stateFolder, const QString& tunnelResolver) {
    // The write is tried only where the stub exists, and a failed write also leads to the removal,
    // so that an outdated server list is not left for the core.
    if (!QFileInfo::exists(stubFile()) ||
        !writeCoreFile(stateFolder, resolvedFile(), tunnelResolver)) {
        if (const std::optional<StateFolder> folder = StateFolder::opened(stateFolder))
            folder->remove(coreName);
    }
}

QDBusMessage ResolverLink::revertCall(int linkIndex) {
    return call(u"RevertLink"_s, {linkIndex});
}

bool ResolverLink::available() const {
    return bus_.isConnected() && bus_.interface() &&
           bus_.interface()->isServiceRegistered(service).value();
}

void ResolverLink::set(int linkIndex, const QString& resolver) {
    if (!available()) return;
    const QList<QDBusMessage> calls = settingCalls(linkIndex, resolver);
    for (const QDBusMessage& message : calls) bus_.asyncCall(message);
    // Recorded before any answer, so revert is tried even when resolved refused some of the calls.
    if (!calls.isEmpty()) setIndex_ = linkIndex;
    qCInfo(tunnelLog) << "resolver set on the tunnel link";
}

void ResolverLink::revert() {
    if (setIndex_ == 0) return;
    // Cleared before the call, so each set is followed by one revert at most, even when that call
    // fails.
    const int index = setIndex_;
    setIndex_ = 0;
    if (!bus_.isConnected()) return;
    // D-Bus keeps the order of messages between two peers, so this arrives after the calls that
    // set sent.
    const QDBusMessage answer = bus_.call(revertCall(index), QDBus::Block, 2000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCWarning(tunnelLog) << "resolver not put back" << answer.errorName();
}

}  // namespace vesk::tunnel
