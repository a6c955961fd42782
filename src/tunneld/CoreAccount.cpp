/*
 * Looks the account up, and only when that finds nothing runs useradd and looks again, so the ids
 * come from the account database and not from useradd's result.
 */
#include "CoreAccount.h"

#include "SystemCommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/stat.h>

namespace vesk::tunnel::CoreAccount {

using namespace Qt::StringLiterals;

namespace {

QString useradd() {
    for (const char* path : {"/usr/sbin/useradd", "/sbin/useradd"}) {
        struct stat st {};
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Passes over a binary that an account other than root owns or that group or others may
        // write.
        if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) continue;
        return QString::fromLatin1(path);
    }
    return {};
}

}  // namespace

QString standardName() {
    return u"vesk-core"_s;
}

std::optional<CoreUser> ensure(const QString& name) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(u"[a-z_][a-z0-9_-]{0,30}"_s));
    // The first character cannot be a dash, so useradd never takes the name for an option.
    if (!plain.match(name).hasMatch()) return std::nullopt;
    // For "root" this finds nothing, and so does the last lookup.
    if (std::optional<CoreUser> found = CoreUser::named(name)) return found;

    const QString program = useradd();
    if (program.isEmpty()) return std::nullopt;
    SystemCommand::run(program,
                       {u"--system"_s, u"--user-group"_s, u"--no-create-home"_s, u"--home-dir"_s,
                        u"/nonexistent"_s, u"--shell"_s, u"/usr/sbin/nologin"_s, u"--comment"_s,
                        u"Vesk proxy core"_s, name},
                       15000);
    // Another run may have made it in the meantime: the account decides.
    return CoreUser::named(name);
}

}  // namespace vesk::tunnel::CoreAccount
