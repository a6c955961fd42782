/*
 * Builds the argument lists for `ip` that put a routing plan in place or take it away, and runs
 * them through a Runner. apply clears what an earlier run left, then works through the setUp list
 * in order and calls remove again if a required command fails. remove works through the tearDown
 * list and finds the rules by the plan's priorities and the routes by its table number. Nothing is
 * remembered between calls, so both directions must be given the same plan.
 */
#include "PolicyRoutes.h"

#include "tunnel/TunnelMeter.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

namespace vesk::tunnel::PolicyRoutes {

using namespace Qt::StringLiterals;

namespace {

// Takes qint64 so that the unsigned mark and the int fields all fit. Numbers go out in decimal:
// the mark 0x564b becomes "22091".
QString number(qint64 n) {
    return QString::number(n);
}

// The same rule list for one address family.
QList<Command> rules(const RoutePlan& plan, const QString& family,
                     const QStringList& localNetworks) {
    // A failed IPv4 rule makes apply give up, a failed IPv6 rule is passed over.
    const bool four = family == u"-4";
    QList<Command> out;
    // suppress_prefixlength 0 rejects a match on main's default route, so the lookup goes on to
    // the next rule. More specific routes in main still win here.
    out.append({{family, u"rule"_s, u"add"_s, u"priority"_s, number(plan.priority), u"table"_s,
                 u"main"_s, u"suppress_prefixlength"_s, u"0"_s},
                four});
    for (const QString& network : localNetworks)
        out.append({{family, u"rule"_s, u"add"_s, u"priority"_s, number(plan.priority + 1), u"to"_s,
                     network, u"table"_s, u"main"_s},
                    four});
    // Marked packets do not match and fall through to the system's later rules. Without "not
    // fwmark" the core's own connections would be routed back into the tunnel.
    out.append({{family, u"rule"_s, u"add"_s, u"priority"_s, number(plan.priority + 2), u"not"_s,
                 u"fwmark"_s, number(plan.mark), u"table"_s, number(plan.table)},
                four});
    return out;
}

}  // namespace

RoutePlan standardPlan() {
    // The rules take priorities 22340 to 22342. tearDown knows them by these numbers alone, so
    // rules added under other numbers would not be found after a change.
    return RoutePlan{u"xray0"_s, 0x564b, 22347, 22340};
}

QString tunnelAddress() {
    return quelt::TunnelMeter::tunnelAddress.toString();
}

QStringList localNetworks4() {
    return {u"10.0.0.0/8"_s,    u"172.16.0.0/12"_s, u"192.168.0.0/16"_s,    u"169.254.0.0/16"_s,
            u"100.64.0.0/10"_s, u"224.0.0.0/4"_s,   u"255.255.255.255/32"_s};
}

QStringList localNetworks6() {
    return {u"fc00::/7"_s, u"fe80::/10"_s, u"ff00::/8"_s};
}

QList<Command> setUp(const RoutePlan& plan) {
    // IPv4 is required; IPv6 may be switched off on the system, and then its
    // commands fail harmlessly.
    QList<Command> out{
        {{u"link"_s, u"set"_s, u"dev"_s, plan.tunName, u"up"_s}, true},
        {{u"-4"_s, u"addr"_s, u"replace"_s, tunnelAddress() + u"/30"_s, u"dev"_s, plan.tunName},
         true},
        {{u"-4"_s, u"route"_s, u"replace"_s, u"default"_s, u"dev"_s, plan.tunName, u"table"_s,
          number(plan.table)},
         true},
        {{u"-6"_s, u"route"_s, u"replace"_s, u"default"_s, u"dev"_s, plan.tunName, u"table"_s,
          number(plan.table)},
         false},
    };
    // The rules come last: the interface is up and the table has its default route before traffic
    // is pointed at it.
    out += rules(plan, u"-4"_s, localNetworks4());
    out += rules(plan, u"-6"_s, localNetworks6());
    return out;
}

// `rule del priority` takes away one rule per call, while setUp puts seven IPv4 rules and three
// IPv6 rules at the second priority; remove supplies the repetition. No command is required, since
// there may be nothing to delete.
QList<Command> tearDown(const RoutePlan& plan) {
    QList<Command> out;
    for (const QString& family : {u"-4"_s, u"-6"_s}) {
        for (int offset = 0; offset < 3; ++offset)
            out.append(
                {{family, u"rule"_s, u"del"_s, u"priority"_s, number(plan.priority + offset)},
                 false});
        out.append({{family, u"route"_s, u"flush"_s, u"table"_s, number(plan.table)}, false});
    }
    return out;
}

QString ipProgram() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        // stat follows links, so the owner and mode checked are those of the file that would run.
        struct stat st {};
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) continue;
        return QString::fromLatin1(path);
    }
    return {};
}

Runner systemRunner() {
    // Looked up once, when the runner is made. If nothing was found, each call of the runner
    // returns false.
    const QString program = ipProgram();
    return [program](const QStringList& arguments) {
        if (program.isEmpty()) return false;
        QProcess ip;
        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
        environment.insert(u"LC_ALL"_s, u"C"_s);
        ip.setProcessEnvironment(environment);
        ip.setProcessChannelMode(QProcess::MergedChannels);
        ip.setStandardInputFile(QProcess::nullDevice());
        ip.start(program, arguments);
        // Also false when the program could not be started; killing it then does nothing.
        if (!ip.waitForFinished(5000)) {
            ip.kill();
            ip.waitForFinished(1000);
            return false;
        }
        return ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    };
}

bool apply(const RoutePlan& plan, const Runner& run) {
    // Starting from a cleared state keeps rules of an earlier run from piling up beside the new
    // ones.
    remove(plan, run);
    for (const Command& command : setUp(plan)) {
        if (!run(command.arguments) && command.required) {
            remove(plan, run);
            return false;
        }
    }
    return true;
}

void remove(const RoutePlan& plan, const Runner& run) {
    for (const Command& command : tearDown(plan)) {
        const bool isRuleDeletion = command.arguments.value(1) == u"rule";
        // One rule per call; an earlier run may have left several.
        for (int round = 0; round < 64 && run(command.arguments) && isRuleDeletion; ++round) {
        }
    }
}

}  // namespace vesk::tunnel::PolicyRoutes
