/*
 * Runs SecretBox, and ProtectedData on top of it, against a scripted backend that is installed
 * before each test and taken out afterwards. The tests keep their own pointer to that backend, to
 * plant raw bytes, inspect what was stored and choose the status that calls answer with. What they
 * fix is how bytes become text and how a keychain status reaches the caller.
 */
#include "store/SecretBox.h"

#include "store/ProtectedData.h"
#include "store/ScriptedSecretBackend.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

class SecretBoxTest : public ::testing::Test {
protected:
    void SetUp() override { SecretBox::setBackend(keychain); }
    void TearDown() override { SecretBox::setBackend(nullptr); }
    std::shared_ptr<ScriptedSecretBackend> keychain = std::make_shared<ScriptedSecretBackend>();
};

}  // namespace

TEST_F(SecretBoxTest, WritesReadsAndRemovesStrings) {
    const QString link = QString::fromUtf8("https://sub.example/sub/токен");
    EXPECT_EQ(SecretBox::lookup(u"subscription-link"_s),
              (SecretBox::Lookup{std::nullopt, SecretBox::itemNotFound}));
    ASSERT_TRUE(SecretBox::write(link, u"subscription-link"_s).has_value());
    EXPECT_EQ(keychain->item(u"subscription-link"_s), link.toUtf8());
    EXPECT_EQ(SecretBox::read(u"subscription-link"_s), link);
    ASSERT_TRUE(SecretBox::write(u"second"_s, u"subscription-link"_s).has_value());
    EXPECT_EQ(SecretBox::lookup(u"subscription-link"_s),
              (SecretBox::Lookup{u"second"_s, SecretBox::success}));
    SecretBox::remove(u"subscription-link"_s);
    EXPECT_EQ(SecretBox::read(u"subscription-link"_s), std::nullopt);
    SecretBox::remove(u"subscription-link"_s);  // nothing to remove: no failure
}

TEST_F(SecretBoxTest, BytesThatAreNotUtf8ReadAsNothing) {
    keychain->put(u"install-id"_s, QByteArray("abc\xff\xfe", 5));
    // The keychain call itself worked, so the status is success although there is no text. read()
    // gives nullopt here just as for a missing item; only lookup() tells the two apart.
    EXPECT_EQ(SecretBox::lookup(u"install-id"_s),
              (SecretBox::Lookup{std::nullopt, SecretBox::success}));
    keychain->put(u"install-id"_s, QByteArray("\xed\xa0\x80", 3));  // an encoded surrogate
    EXPECT_EQ(SecretBox::read(u"install-id"_s), std::nullopt);
    // Zero bytes are valid UTF-8, so a stored empty item reads as empty text, not as nothing.
    keychain->put(u"install-id"_s, QByteArray());
    EXPECT_EQ(SecretBox::read(u"install-id"_s), u""_s);
}

TEST_F(SecretBoxTest, FailuresCarryTheKeychainStatus) {
    keychain->setLocked(SecretBox::interactionNotAllowed);
    const auto written = SecretBox::write(u"x"_s, u"subscription-link"_s);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), SecretBox::Failure::keychain(-25308));
    EXPECT_EQ(written.error().errorDescription(), u"Keychain: -25308"_s);
    EXPECT_EQ(SecretBox::lookup(u"subscription-link"_s), (SecretBox::Lookup{std::nullopt, -25308}));

    keychain->setLocked(SecretBox::success);
    // One status in the list fails one store: the first write below reports -36, the next goes
    // through.
    keychain->failNextStores({-36});
    EXPECT_EQ(SecretBox::write(u"x"_s, u"subscription-link"_s).error().errorDescription(),
              u"Keychain: -36"_s);
    EXPECT_TRUE(SecretBox::write(u"x"_s, u"subscription-link"_s).has_value());
}

TEST_F(SecretBoxTest, ProtectedDataIsUnreadableOnlyWhileLocked) {
    EXPECT_TRUE(ProtectedData::isReadable()) << "no install-id item at all";
    keychain->put(u"install-id"_s, "0123456789abcdef");
    EXPECT_TRUE(ProtectedData::isReadable());
    // Only interactionNotAllowed counts as locked. Another error, like a missing item, must leave
    // the data readable, or a plain I/O fault would look like a locked device.
    keychain->setLocked(SecretBox::ioError);
    EXPECT_TRUE(ProtectedData::isReadable());
    keychain->setLocked(SecretBox::interactionNotAllowed);
    EXPECT_FALSE(ProtectedData::isReadable());
}
