/*
 * Decides which system account the proxy core may run as, and makes that account when it is
 * absent. ensure() creates it if needed and then relies on find(), which hands the text of this
 * machine's two files to check(). The ids a caller gets come from an entry check() accepted, even
 * right after a creation; a refusal comes back as a sentence instead.
 */
#include "CoreAccount.h"

#include "system/SystemCommand.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/stat.h>

#include <charconv>
#include <optional>

namespace vesk::tunnel::CoreAccount {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 maxFile = 16 * 1024 * 1024;

QString useradd() {
    for (const char* path : {"/usr/sbin/useradd", "/sbin/useradd"}) {
        struct stat st {};
        // stat follows links, so the type, owner and mode judged here are those of the file a link
        // leads to.
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) continue;
        return QString::fromLatin1(path);
    }
    return {};
}

// The whole name must match, 1 to 31 characters. The first character cannot be a dash, so useradd
// cannot take the name for an option.
bool plainName(const QString& name) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(u"[a-z_][a-z0-9_-]{0,30}"_s));
    return plain.match(name).hasMatch();
}

// Takes decimal digits only: empty text, a sign, trailing characters or a value above 4294967295
// give nothing, so "12x" is refused, not read as 12.
std::optional<quint32> numberOf(QByteArrayView text) {
    quint32 value = 0;
    const char* end = text.data() + text.size();
    if (text.isEmpty()) return std::nullopt;
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

// A setting of login.defs: the last line that names it wins, as shadow reads it.
std::optional<quint32> setting(QByteArrayView loginDefs, QByteArrayView key) {
    std::optional<quint32> found;
    for (const QByteArray& line : loginDefs.toByteArray().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // A value that is not a number leaves the earlier one standing.
        if (words.size() >= 2 && words.at(0) == key)
            if (const std::optional<quint32> value = numberOf(words.at(1))) found = value;
    }
    return found;
}

// The shells that let no one in.
bool noLogin(const QByteArray& shell) {
    static const QList<QByteArray> shells{"/usr/sbin/nologin", "/sbin/nologin",  "/usr/bin/nologin",
                                          "/bin/nologin",      "/usr/bin/false", "/bin/false"};
    return shells.contains(shell);
}

QByteArray readFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(maxFile);
}

}  // namespace

QString standardName() {
    return u"vesk-core"_s;
}

std::expected<CoreUser, QString> check(const QString& name, QByteArrayView passwd,
                                       QByteArrayView loginDefs) {
    if (!plainName(name)) return std::unexpected(u"«%1» is not a plain account name"_s.arg(name));
    const QByteArray wanted = name.toUtf8();
    for (const QByteArray& line : passwd.toByteArray().split('\n')) {
        // name:password:uid:gid:comment:home:shell
        const QList<QByteArray> fields = line.split(':');
        // The first entry of the name decides, even if a later one would pass.
        if (fields.value(0) != wanted) continue;
        const std::optional<quint32> uid = numberOf(fields.value(2));
        const std::optional<quint32> gid = numberOf(fields.value(3));
        if (fields.size() != 7 || !uid || !gid)
            return std::unexpected(u"the entry of %1 in /etc/passwd does not read"_s.arg(name));
        // Without SYS_UID_MAX the range ends just below UID_MIN: 500 gives an upper bound of 499,
        // and no settings at all give 101-999.
        const quint32 userMin = setting(loginDefs, "UID_MIN").value_or(1000);
        const quint32 low = setting(loginDefs, "SYS_UID_MIN").value_or(101);
        const quint32 high =
            setting(loginDefs, "SYS_UID_MAX").value_or(userMin > 0 ? userMin - 1 : 0);
        // Tested apart from the range, which says nothing of the group and could start at 0 if
        // SYS_UID_MIN is 0.
        if (*uid == 0 || *gid == 0)
            return std::unexpected(u"%1 is root or in root's group"_s.arg(name));
        if (*uid < low || *uid > high)
            return std::unexpected(u"%1 has the id %2, outside the system accounts' %3-%4"_s.arg(
                name, QString::number(*uid), QString::number(low), QString::number(high)));
        if (!noLogin(fields.at(6)))
            return std::unexpected(
                u"%1 has the login shell «%2»"_s.arg(name, QString::fromUtf8(fields.at(6))));
        return CoreUser{uid_t(*uid), gid_t(*gid)};
    }
    return std::unexpected(u"%1 is not an account of this machine's /etc/passwd"_s.arg(name));
}

std::expected<CoreUser, QString> find(const QString& name) {
    return check(name, readFile("/etc/passwd"), readFile("/etc/login.defs"));
}

std::expected<CoreUser, QString> ensure(const QString& name) {
    if (!plainName(name)) return find(name);
    // Made only when no account of the name exists anywhere, a directory
    // service's included: one that exists is the one checked.
    struct passwd entry {};
    struct passwd* known = nullptr;
    char buffer[4096];
    const QByteArray bytes = name.toUtf8();
    const int looked = ::getpwnam_r(bytes.constData(), &entry, buffer, sizeof buffer, &known);
    // A lookup that fails with an error code is not taken as absence: nothing is made then, and
    // find() still answers.
    if (looked == 0 && !known) {
        const QString program = useradd();
        if (program.isEmpty()) return std::unexpected(u"%1 is missing and no useradd"_s.arg(name));
        // The outcome of the run is not looked at here; if no account came of it, find() refuses.
        SystemCommand::run(program,
                           {u"--system"_s, u"--user-group"_s, u"--no-create-home"_s,
                            u"--home-dir"_s, u"/nonexistent"_s, u"--shell"_s,
                            u"/usr/sbin/nologin"_s, u"--comment"_s, u"Vesk proxy core"_s, name},
                           15000);
    }
    // Another run may have made it in the meantime: the account decides.
    return find(name);
}

}  // namespace vesk::tunnel::CoreAccount
