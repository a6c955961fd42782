/*
 * Checks the reading of desktop entries in two separate steps: parse takes the keys of the entry's
 * own group and undoes the string escapes, and splitExec cuts a command line into words without a
 * shell.
 */
#include "DesktopEntry.h"

#include "TestSupport.h"

using vesk::platform::DesktopEntry;

TEST(DesktopEntry, SplitsTheCommandLineWithoutAShell) {
    struct Case {
        const char* exec;
        std::optional<QStringList> words;
    };
    // Field codes vanish, yet the word around one stays, as in --file=. An empty quoted word is a
    // valid argument but not a valid program, and an open quote, an unknown code or a lone percent
    // sign refuses the whole line.
    const Case cases[] = {
        {"game", QStringList{"game"}},
        {"  /opt/g/run   --a\t--b ", QStringList{"/opt/g/run", "--a", "--b"}},
        {"run %f %F %u %U %i %c %k", QStringList{"run"}},
        {"run --file=%f", QStringList{"run", "--file="}},
        {"run 100%%", QStringList{"run", "100%"}},
        {R"("/opt/My Game/run" "a b")", QStringList{"/opt/My Game/run", "a b"}},
        {R"(run "say \"hi\" \$HOME \\ \`x\`")", QStringList{"run", R"(say "hi" $HOME \ `x`)"}},
        {R"(run "")", QStringList{"run", ""}},
        {"run ; rm -rf ~", QStringList{"run", ";", "rm", "-rf", "~"}},
        {"run \"open", std::nullopt},
        {"run %z", std::nullopt},
        {"run %", std::nullopt},
        {"", std::nullopt},
        {"%U", std::nullopt},
        {"\"\" x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntry::splitExec(QString::fromUtf8(c.exec)), c.words) << c.exec;
}

TEST(DesktopEntry, ReadsOnlyItsOwnGroup) {
    const QByteArray text =
        "# comment\n[Other]\nName=Wrong\n[Desktop Entry]\r\nType = Application\r\n"
        "Name=Game\nName[ru]=Игра\nIcon=game\nExec=run\\sit\\\\x\nPath=/opt/g\n"
        "[Desktop Action new]\nExec=evil\n";
    const auto plain = DesktopEntry::parse(text);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, "Application");
    EXPECT_EQ(plain->name, "Game");
    EXPECT_EQ(plain->exec, "run it\\x") << "string escapes undone once";
    EXPECT_EQ(plain->path, "/opt/g");
    EXPECT_EQ(DesktopEntry::parse(text, "ru")->name, QString::fromUtf8("Игра"));
    EXPECT_FALSE(DesktopEntry::parse("Name=Game\nExec=run\n")) << "no group, no entry";
    EXPECT_FALSE(DesktopEntry::read("/nonexistent.desktop"));
}
