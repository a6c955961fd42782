/*
 * Builds and inspects the namespaces by running ip and nft as child processes and reading what
 * they print. Both programs go through run(): inside() and lan() put "-n" and a namespace name
 * before the arguments, and nft is wrapped in "ip netns exec". make() has to come first, because
 * it finds the two programs and chooses the names that the rest put on their command lines. The
 * readers hand back text or a yes or no and keep nothing between calls.
 */
#include "NetworkSpaces.h"

#include "LockTable.h"

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace vesk::tunnel::fixture {

using namespace Qt::StringLiterals;

// The flags decide what is deleted, not the names, which are set before anything exists. After a
// make() that stopped early, nothing is deleted.
NetworkSpaces::~NetworkSpaces() {
    if (lanMade_) run({u"netns"_s, u"del"_s, lanNs_});
    if (made_) run({u"netns"_s, u"del"_s, ns_});
}

QString NetworkSpaces::make() {
    if (::geteuid() != 0)
        return u"needs root: the service runs in a network namespace of its own"_s;
    ip_ = PolicyRoutes::ipProgram();
    if (ip_.isEmpty()) return u"no ip program (iproute2)"_s;
    nft_ = LockTable::nftProgram();
    if (nft_.isEmpty()) return u"no nft program (nftables)"_s;
    static int counter = 0;
    // The pid keeps test processes running at once apart, and the counter keeps holders within one
    // process apart. The third make() in process 4120 gives "vesk-t4120-3" and "vesk-t4120-3-lan".
    ns_ = u"vesk-t%1-%2"_s.arg(::getpid()).arg(++counter);
    lanNs_ = ns_ + u"-lan"_s;
    if (!run({u"netns"_s, u"add"_s, ns_})) return u"cannot make a network namespace here"_s;
    // Set before the loopback is brought up, so that a failure there still leaves the namespace to
    // the destructor.
    made_ = true;
    if (!inside({u"link"_s, u"set"_s, u"lo"_s, u"up"_s})) return u"no loopback in the namespace"_s;
    return {};
}

bool NetworkSpaces::makeLanSpace() {
    if (lanMade_) return true;
    if (!run({u"netns"_s, u"add"_s, lanNs_})) return false;
    lanMade_ = true;
    return run({u"-n"_s, lanNs_, u"link"_s, u"set"_s, u"lo"_s, u"up"_s});
}

bool NetworkSpaces::run(const QStringList& arguments, QByteArray* output) {
    QProcess process;
    process.start(ip_, arguments);
    // A program that cannot be started ends here too, and `output` is then left untouched.
    if (!process.waitForFinished(10000)) return false;
    if (output) *output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    // `output` is filled by now even when the program reports failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool NetworkSpaces::inside(const QStringList& arguments, QByteArray* output) {
    return run(QStringList{u"-n"_s, ns_} + arguments, output);
}

bool NetworkSpaces::lan(const QStringList& arguments, QByteArray* output) {
    return makeLanSpace() && run(QStringList{u"-n"_s, lanNs_} + arguments, output);
}

// The result of inside() is dropped: a failed command and an empty listing can both give empty
// bytes.
QByteArray NetworkSpaces::shown(const QStringList& arguments) {
    QByteArray output;
    inside(arguments, &output);
    return output;
}

QByteArray NetworkSpaces::lanShown(const QStringList& arguments) {
    QByteArray output;
    lan(arguments, &output);
    return output;
}

QByteArray NetworkSpaces::defaultRoutes() {
    return shown({u"-4"_s, u"route"_s, u"show"_s, u"default"_s});
}

bool NetworkSpaces::nft(const QStringList& arguments) {
    return run(QStringList{u"netns"_s, u"exec"_s, ns_, nft_} + arguments);
}

// nft writes its complaint about a missing table to standard error, which is not collected, so the
// answer stays empty. tableLeft() rests on that.
QByteArray NetworkSpaces::table() {
    QByteArray output;
    run({u"netns"_s, u"exec"_s, ns_, nft_, u"list"_s, u"table"_s, LockTable::family(),
         LockTable::tableName()},
        &output);
    return output;
}

bool NetworkSpaces::tableLeft() {
    return !table().isEmpty();
}

QString NetworkSpaces::wayTo(const QString& to, const QStringList& more) {
    QByteArray output;
    if (!inside(QStringList{to.contains(u':') ? u"-6"_s : u"-4"_s, u"route"_s, u"get"_s, to} + more,
                &output))
        return u"unreachable"_s;
    const QList<QByteArray> words = output.simplified().split(' ');
    if (words.value(0) == "unreachable" || words.value(0) == "prohibit") return u"unreachable"_s;
    const qsizetype dev = words.indexOf("dev");
    return dev < 0 ? QString::fromLatin1(output) : QString::fromLatin1(words.value(dev + 1));
}

QString NetworkSpaces::nameWayTo(const QString& to) {
    return wayTo(to, {u"ipproto"_s, u"udp"_s, u"dport"_s, u"53"_s});
}

QString NetworkSpaces::tableText() const {
    return QString::number(plan.table);
}

bool NetworkSpaces::interfaceUp() {
    return inside({u"link"_s, u"show"_s, u"dev"_s, plan.tunName});
}

bool NetworkSpaces::ourRulesLeft() {
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        const QByteArray rules = shown({family, u"rule"_s, u"show"_s});
        // ip prints a rule's priority and a colon at the start of its line. The colon ends the
        // number, so that 520 is not found in "5201:".
        for (const RuleSlotRow& row : ruleSlots)
            if (rules.contains(QByteArray::number(PolicyRoutes::priority(plan, row.slot)) + ":"))
                return true;
    }
    return false;
}

bool NetworkSpaces::ourRoutesLeft() {
    for (const QString& family : {u"-4"_s, u"-6"_s})
        for (const QString& table : {tableText(), QString::number(PolicyRoutes::stopTable(plan))})
            if (!shown({family, u"route"_s, u"show"_s, u"table"_s, table}).trimmed().isEmpty())
                return true;
    return false;
}

// iproute2 keeps each named namespace as a file under /run/netns, and an open descriptor keeps the
// namespace alive even after its name is deleted.
quelt::Descriptor NetworkSpaces::namespaceFile() const {
    return quelt::Descriptor(
        ::open(QFile::encodeName(u"/run/netns/"_s + ns_).constData(), O_RDONLY | O_CLOEXEC));
}

}  // namespace vesk::tunnel::fixture
