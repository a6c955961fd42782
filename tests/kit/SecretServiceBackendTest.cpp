/*
 * Checks how keychain errors become status numbers, which needs no keychain, and then a full round
 * of storing, reading, replacing and erasing against a live service. The steps of that round share
 * one account and build on each other, so their order matters.
 */
#include "SecretServiceBackend.h"

#include "TestSupport.h"

#include <QUuid>

#include <qt6keychain/keychain.h>

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(SecretServiceBackend, MapsKeychainErrorsToStatuses) {
    // Several errors share one status, so a status cannot be turned back into its error.
    const std::pair<QKeychain::Error, SecretBox::Status> cases[] = {
        {QKeychain::NoError, 0},
        {QKeychain::EntryNotFound, -25300},
        {QKeychain::AccessDenied, -25308},
        {QKeychain::AccessDeniedByUser, -25308},
        {QKeychain::NoBackendAvailable, -25308},
        {QKeychain::CouldNotDeleteEntry, -36},
        {QKeychain::NotImplemented, -36},
        {QKeychain::OtherError, -36},
    };
    for (const auto& [error, status] : cases) EXPECT_EQ(SecretServiceBackend::statusOf(error), status) << error;
}

// Against the session's real Secret Service (the test runner starts one,
// unlocked); a test service name keeps the user's own items out of reach.
TEST(SecretServiceBackend, SavesReadsAndDeletesALink) {
    SecretServiceBackend keychain(u"app.quelt.mobile.tests"_s);
    // A fresh random account for each run keeps items left by an interrupted run from being found.
    const QString account = u"subscription-link-"_s + QUuid::createUuid().toString(QUuid::Id128);
    // Nothing can be stored under the new name yet, so "not found" proves that a service answers;
    // any other status skips the test.
    const auto probe = keychain.fetch(account);
    if (probe.status != SecretBox::itemNotFound)
        GTEST_SKIP() << "no unlocked Secret Service answers here (status " << probe.status << ")";

    // Cyrillic letters in the link show that bytes beyond ASCII come back unchanged.
    const QByteArray link = QString::fromUtf8("https://sub.example/sub/тест-1").toUtf8();
    ASSERT_EQ(keychain.store(account, link), SecretBox::success);
    const auto read = keychain.fetch(account);
    EXPECT_EQ(read.status, SecretBox::success);
    EXPECT_EQ(read.data, link);

    ASSERT_EQ(keychain.store(account, "replaced"), SecretBox::success);
    EXPECT_EQ(keychain.fetch(account).data, QByteArray("replaced"));

    EXPECT_EQ(keychain.erase(account), SecretBox::success);
    const auto gone = keychain.fetch(account);
    EXPECT_EQ(gone.status, SecretBox::itemNotFound);
    // An erased item has no data at all, as opposed to empty data.
    EXPECT_EQ(gone.data, std::nullopt);
}
