// tools/deps.sh, which every `make run` and `make test` runs first: with
// everything installed it must cost one question to the package database,
// and it installs exactly the packages that are missing. The package tools
// here are stand-ins on PATH that write down each call; nothing is
// installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// dpkg-query as it answers `-W -f=FORMAT NAME...`: one formatted answer per
// package it knows, an error (and status 1) for one it does not.
constexpr auto dpkgQuery = R"sh(#!/bin/bash
printf 'dpkg-query' >>"$CALLS"; printf ' %s' "$@" >>"$CALLS"; echo >>"$CALLS"
format='${Package}\n'; names=()
for a in "$@"; do
    case "$a" in
        -f=*|--showformat=*) format="${a#*=}" ;;
        -*) ;;
        *) names+=("$a") ;;
    esac
done
status=0
for n in "${names[@]}"; do
    case " $UNKNOWN " in *" $n "*)
        echo "dpkg-query: no packages found matching $n" >&2; status=1; continue ;;
    esac
    s=installed
    case " $REMOVED " in *" $n "*) s=config-files ;; esac
    out="${format//'${db:Status-Status}'/$s}"
    out="${out//'${Status}'/install ok $s}"
    out="${out//'${binary:Package}'/$n}"
    out="${out//'${Package}'/$n}"
    printf '%b' "$out"
done
exit $status
)sh";

constexpr auto recorder = R"sh(#!/bin/bash
printf '%s' "$(basename "$0")" >>"$CALLS"; printf ' %s' "$@" >>"$CALLS"; echo >>"$CALLS"
)sh";

// The Russian locale is there: nothing to make.
constexpr auto locale = R"sh(#!/bin/bash
echo C.utf8; echo ru_RU.utf8
)sh";

constexpr auto sudo = R"sh(#!/bin/bash
exec "$@"
)sh";

struct Called {
    int status = -1;
    QString errors;
    QList<QStringList> calls;
};

Called deps(const QString& unknown, const QString& removed) {
    QTemporaryDir bin;
    const auto put = [&](const QString& name, const char* text) {
        QFile file(bin.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(text);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    put(u"dpkg-query"_s, dpkgQuery);
    put(u"apt-get"_s, recorder);
    put(u"localedef"_s, recorder);
    put(u"locale"_s, locale);
    put(u"sudo"_s, sudo);

    QProcess process;
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, bin.path() + u":/usr/bin:/bin"_s);
    environment.insert(u"CALLS"_s, bin.filePath(u"calls"_s));
    environment.insert(u"UNKNOWN"_s, unknown);
    environment.insert(u"REMOVED"_s, removed);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUELT_SOURCE_ROOT "/tools/deps.sh"), {});
    Called run;
    if (!process.waitForFinished(60000)) return run;
    run.status = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    QFile calls(bin.filePath(u"calls"_s));
    if (calls.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(calls.readAll()).split(u'\n'))
            if (!line.isEmpty()) run.calls.append(line.split(u' ', Qt::SkipEmptyParts));
    return run;
}

int callsOf(const Called& run, const QString& tool) {
    return int(std::count_if(run.calls.cbegin(), run.calls.cend(),
                             [&](const QStringList& call) { return call.first() == tool; }));
}

// The packages `apt-get install` was asked for.
QSet<QString> installed(const Called& run) {
    QSet<QString> names;
    for (const QStringList& call : run.calls) {
        if (call.first() != u"apt-get"_s || !call.contains(u"install"_s)) continue;
        for (const QString& word : call.sliced(call.indexOf(u"install"_s) + 1))
            if (!word.startsWith(u'-')) names.insert(word);
    }
    return names;
}

TEST(DepsScript, AsksThePackageDatabaseOnceAndInstallsOnlyWhatIsMissing) {
    struct Case {
        const char* name;
        QString unknown;  // never installed: the database does not know them
        QString removed;  // removed, their settings left
        QSet<QString> installs;
    };
    const QList<Case> cases{
        {"all there", {}, {}, {}},
        {"one never installed", u"xvfb"_s, {}, {u"xvfb"_s}},
        {"one removed", {}, u"gnome-keyring"_s, {u"gnome-keyring"_s}},
        {"several of both",
         u"xvfb libgtest-dev"_s,
         u"cmake"_s,
         {u"xvfb"_s, u"libgtest-dev"_s, u"cmake"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Called run = deps(c.unknown, c.removed);
        EXPECT_EQ(run.status, 0) << run.errors.toStdString();
        EXPECT_EQ(callsOf(run, u"dpkg-query"_s), 1);
        EXPECT_EQ(installed(run), c.installs);
        // apt-get is not even called when all is there.
        if (c.installs.isEmpty()) {
            EXPECT_EQ(callsOf(run, u"apt-get"_s), 0);
        }
        EXPECT_EQ(callsOf(run, u"localedef"_s), 0);
    }
}

}  // namespace
