/*
 * Checks how the core's account is accepted or refused from the text of a passwd file and of
 * login.defs. Both are passed in as strings, so the results do not depend on the accounts of the
 * machine running the tests. A table covers the id range, the shell, the group and malformed
 * entries, and a second test pins the exact wording of two refusals.
 */
#include "TestSupport.h"

#include "daemon/CoreAccount.h"

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

// Debian's login.defs: the system range left to shadow's defaults.
const QByteArray debianDefs = "UID_MIN\t\t\t 1000\nUID_MAX\t\t\t60000\n#SYS_UID_MIN\t\t  101\n";
// Sets the range explicitly to 201-499, so an id such as 999, fine under the Debian text, falls
// outside it.
const QByteArray ownRange = "SYS_UID_MIN 201\nSYS_UID_MAX 499\nUID_MIN 500\n";

// Puts the entry under test between ordinary ones, so the check has to find it by name and not by
// position.
QByteArray passwd(const QByteArray& coreLine) {
    return "root:x:0:0:root:/root:/bin/bash\n"
           "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n" +
           coreLine +
           "\n"
           "alice:x:1000:1000:Alice,,,:/home/alice:/bin/bash\n";
}

TEST(CoreAccount, OnlyALocalSystemAccountWithoutALoginIsTheCores) {
    // Under debianDefs the commented-out SYS_UID_MIN does not count and the range is 101-999,
    // ending just below UID_MIN 1000: id 101 passes and 100 does not. Names match whole, so
    // vesk-corex is not vesk-core, and shells match by full path, so /tmp/nologin is refused.
    const struct {
        const char* what;
        QByteArray passwd;
        QByteArray defs;
        // User id, then group id, from the third and fourth passwd fields; empty means the account
        // must be refused.
        std::optional<CoreUser> user;
    } cases[] = {
        {"made by useradd --system",
         passwd("vesk-core:x:999:995:Vesk:/nonexistent:/usr/sbin/nologin"), debianDefs,
         CoreUser{999, 995}},
        {"shell false", passwd("vesk-core:x:120:120::/nonexistent:/bin/false"), debianDefs,
         CoreUser{120, 120}},
        {"nologin elsewhere", passwd("vesk-core:x:120:120::/:/sbin/nologin"), debianDefs,
         CoreUser{120, 120}},
        {"lowest of the range", passwd("vesk-core:x:101:101::/:/usr/sbin/nologin"), debianDefs,
         CoreUser{101, 101}},
        {"below the range", passwd("vesk-core:x:100:100::/:/usr/sbin/nologin"), debianDefs, {}},
        {"a person's id",
         passwd("vesk-core:x:1001:1001::/home/v:/usr/sbin/nologin"),
         debianDefs,
         {}},
        {"nobody", passwd("vesk-core:x:65534:65534::/:/usr/sbin/nologin"), debianDefs, {}},
        {"in the system's own range", passwd("vesk-core:x:300:300::/:/usr/sbin/nologin"), ownRange,
         CoreUser{300, 300}},
        {"above the system's own range",
         passwd("vesk-core:x:999:999::/:/usr/sbin/nologin"),
         ownRange,
         {}},
        {"no login.defs at all", passwd("vesk-core:x:999:999::/:/usr/sbin/nologin"), "",
         CoreUser{999, 999}},
        {"a login shell", passwd("vesk-core:x:999:995::/nonexistent:/bin/bash"), debianDefs, {}},
        {"no shell (the system's default)",
         passwd("vesk-core:x:999:995::/nonexistent:"),
         debianDefs,
         {}},
        {"a shell named like nologin",
         passwd("vesk-core:x:999:995::/:/tmp/nologin"),
         debianDefs,
         {}},
        {"root's id", passwd("vesk-core:x:0:995::/:/usr/sbin/nologin"), debianDefs, {}},
        {"root's group", passwd("vesk-core:x:999:0::/:/usr/sbin/nologin"), debianDefs, {}},
        {"only in a directory service",
         passwd("vesk-corex:x:999:995::/:/usr/sbin/nologin"),
         debianDefs,
         {}},
        {"an entry that does not read",
         passwd("vesk-core:x:9x9:995::/:/usr/sbin/nologin"),
         debianDefs,
         {}},
        {"a short entry", passwd("vesk-core:x:999:995:/usr/sbin/nologin"), debianDefs, {}},
    };
    for (const auto& c : cases) {
        const std::expected<CoreUser, QString> found =
            CoreAccount::check(u"vesk-core"_s, c.passwd, c.defs);
        // Turning a refusal into an empty optional lets one comparison serve both outcomes; the
        // label names the failing case.
        EXPECT_EQ(found ? std::optional(*found) : std::nullopt, c.user) << c.what;
        if (!found) {
            EXPECT_FALSE(found.error().isEmpty()) << c.what;
        }
    }
    // The id and shell would pass and the entry matches the name exactly, so it is the name with a
    // space and a capital that is refused.
    EXPECT_FALSE(CoreAccount::check(u"Vesk core"_s, passwd("Vesk core:x:999:995::/:/bin/false"),
                                    debianDefs));
}

// The first account has both a wrong id and a login shell, and the message names the id, so the
// range is judged before the shell. The second has an id in range, which leaves the shell as the
// reason.
TEST(CoreAccount, TheRefusalSaysWhy) {
    const std::expected<CoreUser, QString> person = CoreAccount::check(
        u"vesk-core"_s, passwd("vesk-core:x:1001:1001::/home/v:/bin/bash"), debianDefs);
    // Stops here on an unexpected success, because error() may not be called on an expected that
    // holds a value.
    ASSERT_FALSE(person);
    EXPECT_EQ(person.error(), u"vesk-core has the id 1001, outside the system accounts' 101-999"_s);
    const std::expected<CoreUser, QString> shell =
        CoreAccount::check(u"vesk-core"_s, passwd("vesk-core:x:999:995::/:/bin/bash"), debianDefs);
    ASSERT_FALSE(shell);
    EXPECT_EQ(shell.error(), u"vesk-core has the login shell «/bin/bash»"_s);
}

}  // namespace
}  // namespace vesk::tunnel
