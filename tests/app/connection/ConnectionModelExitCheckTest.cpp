// The exit check after the tunnel is up: its failures, the note on keys that
// ask to skip the certificate check, and a cancelled check that ends late.
#include "ConnectionModelFixture.h"

#include "core/ForeignConfig.h"
#include "links/ShareKey.h"

TEST_F(ConnectionModelTest, ThreeFailedChecksFailAfterSevenAndAHalfSeconds) {
    make();
    addSetup();
    makeReady();
    model->connect();
    session().setStatus(2);
    const double t0 = time->monotonic();
    session().setStatus(3);  // first check fails at once
    EXPECT_EQ(anyExits.size(), 1);
    time->advance(7.49);
    EXPECT_EQ(anyExits.size(), 3);
    EXPECT_EQ(model->fullPhase(), Phase::starting());
    EXPECT_EQ(stops(), 0);
    time->advance(0.01);
    EXPECT_NEAR(time->monotonic() - t0, 7.5, 1e-9);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
    EXPECT_EQ(stops(), 1);
    // The stop's own status change leaves the failure as it is.
    session().setStatus(1);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
}

// A key that asks to skip the certificate check is started all the same (the
// certificate is checked); where traffic then does not pass, the failure
// says why it may be.
TEST_F(ConnectionModelTest, AKeyAskingToSkipTheCertificateCheckIsNamedWhenNothingPasses) {
    make();
    addSetup(
        u"vless://u@a.test:443?type=ws&security=tls&allowInsecure=1#Первый\n"
        u"trojan://p@b.test:2#Второй"_s);
    makeReady();
    model->connect();
    session().setStatus(2);
    session().setStatus(3);
    EXPECT_EQ(model->trouble(), std::nullopt);
    time->advance(7.5);
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
    EXPECT_EQ(model->trouble(),
              u"Вход «Первый» просит не проверять сертификат сервера, а Vesk всегда его "
              u"проверяет: если сертификат не подтверждается, интернет через этот вход не идёт."_s);
    // The next attempt starts without it.
    session().setStatus(1);
    model->connect();
    EXPECT_EQ(model->trouble(), std::nullopt);
}

// The note speaks of the key it names: once that setup is removed it goes,
// and the next setup starts without it, also when it is the same key again.
TEST_F(ConnectionModelTest, TheCertificateNoteGoesWithItsSetup) {
    make();
    const QString asking = u"vless://u@a.test:443?type=ws&security=tls&allowInsecure=1#Первый"_s;
    const auto failOnce = [&] {
        model->connect();
        session().setStatus(2);
        session().setStatus(3);
        time->advance(7.5);
        ASSERT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));
        ASSERT_TRUE(model->trouble().has_value());
        ASSERT_TRUE(model->trouble()->contains(u"«Первый»"_s)) << model->trouble()->toStdString();
        session().setStatus(1);
    };
    addSetup(asking);
    makeReady();
    ASSERT_NO_FATAL_FAILURE(failOnce());

    // A re-read of the same setup keeps it, and the failure.
    model->setup()->profile().onChange();
    EXPECT_TRUE(model->trouble().has_value());
    EXPECT_EQ(model->fullPhase(), Phase::failed(u"Интернет через сервер не идёт"_s));

    model->forgetSetup();
    EXPECT_EQ(model->fullPhase(), Phase::noSetup());
    EXPECT_EQ(model->trouble(), std::nullopt);
    addSetup(u"trojan://p@b.test:443#Второй"_s);
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->trouble(), std::nullopt);

    // Another setup added over the one the note speaks of.
    model->forgetSetup();
    addSetup(asking);
    ASSERT_NO_FATAL_FAILURE(failOnce());
    addSetup(u"trojan://p@b.test:443#Второй"_s);
    EXPECT_EQ(model->trouble(), std::nullopt);
    // The failure was the old setup's: the new one has not been tried.
    EXPECT_EQ(model->fullPhase(), Phase::off());
    EXPECT_EQ(model->word(), u"Включить"_s);
}

TEST(ConnectionModelCertificateNote, NamesTheKeysThatAskToSkipTheCheck) {
    const auto key = [](const char* text) {
        return *ShareKey::fromParsing(QString::fromUtf8(text));
    };
    const ShareKey asks = key("vless://u@a.test:443?security=tls&allowInsecure=1#Первый");
    const ShareKey alsoAsks = key("trojan://p@b.test:443?insecure=1#Второй");
    const ShareKey checks = key("trojan://p@c.test:443#Третий");
    const QString one =
        u"Вход «Первый» просит не проверять сертификат сервера, а Vesk всегда его проверяет: "
        u"если сертификат не подтверждается, интернет через этот вход не идёт."_s;
    const struct {
        const char* what;
        QList<ShareKey> keys;
        std::optional<QString> pinned;
        std::optional<QString> note;
    } cases[] = {
        {"one key asks", {asks, checks}, std::nullopt, one},
        {"the pinned key asks", {asks, checks}, asks.id, one},
        {"another key than the pinned one asks", {asks, checks}, checks.id, std::nullopt},
        {"no key asks", {checks}, std::nullopt, std::nullopt},
        {"two keys ask",
         {asks, checks, alsoAsks},
         std::nullopt,
         u"Входы «Первый», «Второй» просят не проверять сертификат сервера, а Vesk всегда его "
         u"проверяет: если сертификат не подтверждается, интернет через эти входы не идёт."_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExitCheck::certificateNote(ForeignConfig::build(c.keys), c.pinned), c.note)
            << c.what;
    // A configuration of the service's own holds no keys.
    EXPECT_EQ(ExitCheck::certificateNote(u"{\"outbounds\":[]}"_s, std::nullopt), std::nullopt);
}

TEST_F(ConnectionModelTest, ACancelledCheckEndingLateLeavesTheNewCheckAlone) {
    make();
    addSetup();
    makeReady();
    whoamiHeld = true;
    model->connect();
    session().setStatus(3);  // check 1 waits
    ASSERT_EQ(whoamiGates.size(), 1);
    session().setStatus(1);  // off after progress: check 1 cancelled
    model->connect();
    session().setStatus(3);  // check 2 waits
    ASSERT_EQ(whoamiGates.size(), 2);
    whoamiGates.first()->start(0);  // check 1 ends late
    ASSERT_TRUE(quelt::test::waitFor(
        [&] { return anyExits.size() >= 2 && !whoamiGates.first()->isActive(); }));
    QCoreApplication::processEvents();
    // Check 2 still runs: another connected report starts no third check.
    session().setStatus(2);
    session().setStatus(3);
    EXPECT_EQ(anyExits.size(), 2);
    whoamiHeld = false;
    exits = {TunnelExit{u"fi"_s, 7}};
    whoamiGates.last()->start(0);
    ASSERT_TRUE(quelt::test::waitFor([&] { return model->phase() == Kind::on; }));
    EXPECT_EQ(model->fullPhase(), Phase::on({u"fi"_s, 7}));
}
