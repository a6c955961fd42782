/*
 * Each question about an account becomes one child process: the fake core run inside the test's
 * namespace through `ip netns exec`, whose exit code is the answer. `reaches` asks one and waits.
 * `reachEach` starts a whole batch before it waits, `reaching` turns the batch's answers into
 * readable lines, and `othersReaching` and `coreReaches` only choose the probes. No state is kept
 * between calls beyond the two references.
 */
#include "AccountSends.h"

#include "TestLan.h"

#include <QProcess>

#include <memory>
#include <vector>

namespace vesk::tunnel::fixture {

using namespace Qt::StringLiterals;

bool AccountSends::reaches(uid_t uid, const QString& device, const QString& protocol,
                           const QString& address, int port, const QString& via) {
    QProcess asker;
    asker.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments{
        u"netns"_s,           u"exec"_s, spaces_.ns_, running_.core_, u"--reach"_s,
        QString::number(uid), device,    protocol,    address,        QString::number(port)};
    if (!via.isEmpty()) arguments.append(via);
    asker.start(spaces_.ip_, arguments);
    // A child that cannot start, outlasts 15 seconds, crashes or exits with another code than 0
    // counts as not answered, so false alone does not prove that the packets were blocked.
    return asker.waitForFinished(15000) && asker.exitStatus() == QProcess::NormalExit &&
           asker.exitCode() == 0;
}

QList<bool> AccountSends::reachEach(const QList<Probe>& probes) {
    // QProcess cannot be copied or moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> askers;
    for (const Probe& p : probes) {
        auto asker = std::make_unique<QProcess>();
        asker->setProcessChannelMode(QProcess::ForwardedChannels);
        asker->start(spaces_.ip_, {u"netns"_s, u"exec"_s, spaces_.ns_, running_.core_, u"--reach"_s,
                                   QString::number(p.uid), p.device, p.protocol, p.address,
                                   QString::number(p.port)});
        askers.push_back(std::move(asker));
    }
    QList<bool> out;
    // Waiting begins only after the last start, which lets the probes run side by side. Answers
    // are appended in probe order, one for each probe, failed ones included, because `reaching`
    // matches them by index.
    for (const auto& asker : askers)
        out.append(asker->waitForFinished(15000) && asker->exitStatus() == QProcess::NormalExit &&
                   asker->exitCode() == 0);
    return out;
}

QStringList AccountSends::reaching(const QList<Probe>& probes) {
    const QList<bool> reached = reachEach(probes);
    QStringList out;
    for (qsizetype i = 0; i < probes.size(); ++i)
        if (reached.value(i))
            out.append(probes[i].device + u' ' + probes[i].protocol + u' ' + probes[i].address +
                       u':' + QString::number(probes[i].port));
    return out;
}

QStringList AccountSends::othersReaching(bool bound) {
    QList<Probe> probes{{otherAccount, u"-"_s, u"udp"_s, lanResolver, 53},
                        {otherAccount, u"-"_s, u"tcp"_s, beyond, 80},
                        {otherAccount, u"-"_s, u"tcp"_s, beyond6, 80}};
    // Unbound alone makes three probes; with `bound` there are seven, the resolver then being
    // asked over TCP too.
    if (bound)
        probes += QList<Probe>{{otherAccount, u"lan0"_s, u"udp"_s, lanResolver, 53},
                               {otherAccount, u"lan0"_s, u"tcp"_s, lanResolver, 53},
                               {otherAccount, u"lan0"_s, u"tcp"_s, beyond, 80},
                               {otherAccount, u"lan0"_s, u"tcp"_s, beyond6, 80}};
    return reaching(probes);
}

bool AccountSends::coreReaches(const QString& address, int port) {
    return !reaching({{running_.coreUid_, u"-"_s, u"tcp"_s, address, port}}).isEmpty();
}

bool AccountSends::sendFromInside(const QString& to) {
    QProcess sender;
    sender.start(spaces_.ip_, {u"netns"_s, u"exec"_s, spaces_.ns_, QStringLiteral(VESK_FAKE_CORE),
                               u"--send"_s, to});
    return sender.waitForFinished(10000) && sender.exitCode() == 0;
}

}  // namespace vesk::tunnel::fixture
