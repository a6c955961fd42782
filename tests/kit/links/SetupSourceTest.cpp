/*
 * Checks how pasted or scanned text turns into either a subscription or a set of share keys, and
 * which failure is returned when it turns into neither. Accepted texts go through a helper that
 * parses them and reports a failure with its description; rejected ones are parsed directly and
 * compared with the expected error. The last test fixes the wording shown for each failure.
 */
#include "TestSupport.h"

#include "BuildSettings.h"
#include "links/SetupSource.h"

using namespace Qt::StringLiterals;
using quelt::SetupSource;
using quelt::ShareKey;
using quelt::ShareKeys;
using quelt::SubscriptionLink;
using Error = SetupSource::Error;

namespace {

// Built from the first configured domain, so the tests follow the build settings; that list must
// not be empty.
QString ourHost() {
    return u"pages."_s + quelt::BuildSettings::domains().first();
}

// A failed parse is recorded with its description, and an empty key set is returned so that the
// caller can go on without dereferencing an error.
SetupSource sourceParsed(const QString& text) {
    auto source = SetupSource::fromParsing(text);
    EXPECT_TRUE(source) << text.toStdString() << ": "
                        << (source ? "" : source.error().errorDescription().toStdString());
    return source.value_or(SetupSource::keys({}));
}

TEST(SetupSource, SetupLinksBecomeSubscriptions) {
    const SetupSource ours = sourceParsed(u"https://"_s + ourHost() + u"/sub/tok\n"_s);
    ASSERT_TRUE(ours.isSubscription());
    EXPECT_EQ(ours.host(), ourHost());
    EXPECT_EQ(ours.link()->bearer(), u"tok"_s);

    // The address inside the url item is percent-decoded before it is read, and its host keeps the
    // capital P.
    const SetupSource wrapped = sourceParsed(u"quelt://add?url=https%3A%2F%2FP.test%2Fprofile"_s);
    ASSERT_TRUE(wrapped.isSubscription());
    EXPECT_EQ(wrapped.host(), u"P.test"_s);
}

TEST(SetupSource, ShareLinksBecomeKeys) {
    // The scheme and the word after it match in any case, and the key's name is percent-decoded as
    // UTF-8 into Cyrillic.
    const SetupSource wrapped =
        sourceParsed(u"QUELT://Add?url=vless%3A%2F%2Fu%40h.test%3A1%23%D0%98%D0%BC%D1%8F"_s);
    ASSERT_TRUE(wrapped.isKeys());
    EXPECT_EQ(wrapped.host(), u"h.test"_s);
    EXPECT_EQ(wrapped.shareKeys()->keys.front().name, u"Имя"_s);

    // Three links give two keys; the first two differ only in their sni parameter. The host comes
    // from the first link, and an empty set answers with an empty string.
    const SetupSource pasted =
        sourceParsed(u"vless://u@a.test:1#A\nvless://u@a.test:1?sni=x#A\ntrojan://p@b.test:2#B"_s);
    ASSERT_TRUE(pasted.isKeys());
    EXPECT_EQ(pasted.shareKeys()->keys.size(), 2);
    EXPECT_EQ(pasted.host(), u"a.test"_s);
    EXPECT_EQ(SetupSource::keys({}).host(), u""_s);
}

TEST(SetupSource, ReportsTheFailureThatExplainsTheText) {
    // Several texts could fail in more than one way, and the choice is fixed here: an invite wins
    // over the valid key after it, and of two unsupported schemes the first is named.
    const std::pair<QString, Error> cases[] = {
        {u" \n "_s, SubscriptionLink::Failure::empty()},
        {u"quelt://add?url=hy2%3A%2F%2Fx%40h.test%3A1"_s, ShareKey::Failure::unsupported(u"hy2"_s)},
        {u"https://"_s + ourHost() + u"/i/abc vless://u@h.test:1"_s,
         SubscriptionLink::Failure::invite()},
        {u"http://p.test/sub/x"_s, SubscriptionLink::Failure::notSecure()},
        {u"просто слова"_s, SubscriptionLink::Failure::notALink()},
        // An item named "URL" is not unwrapped; the text is then no setup link.
        {u"quelt://add?URL=vless%3A%2F%2Fu%40h.test%3A1"_s, SubscriptionLink::Failure::notALink()},
        {u"hysteria2://x@h.test:1 ssr://y"_s, ShareKey::Failure::unsupported(u"hysteria2"_s)},
        {u"vless://u@h.test"_s, ShareKey::Failure::incomplete()},
    };
    for (const auto& [text, error] : cases) {
        const auto source = SetupSource::fromParsing(text);
        ASSERT_FALSE(source) << text.toStdString();
        EXPECT_EQ(source.error(), error) << text.toStdString();
    }
}

TEST(SetupSource, FailuresDescribeThemselvesInRussian) {
    // One Error type takes failures from all three parsers, and the ShareKeys error that wraps an
    // empty failure reads the same as the subscription one.
    const std::pair<Error, QString> cases[] = {
        {SubscriptionLink::Failure::empty(),
         u"Тут пусто. Скопируй ссылку с настройкой и попробуй ещё раз."_s},
        {SubscriptionLink::Failure::notALink(), u"Это не похоже на ссылку с настройкой."_s},
        {SubscriptionLink::Failure::notSecure(), u"Ссылка должна начинаться с https."_s},
        {SubscriptionLink::Failure::invite(),
         u"Это приглашение, а не настройка. Открой его обычной камерой телефона — настройка придёт "
         u"со страницы приглашения."_s},
        {ShareKeys::Failure::noKeys(), u"Здесь нет ключей, которые понимает приложение."_s},
        {ShareKey::Failure::unsupported(u"Shadowsocks · rc4-md5"_s),
         u"Ключи вида Shadowsocks · rc4-md5 приложение пока не понимает."_s},
        {ShareKey::Failure::notAKey(), u"Это не похоже на ключ."_s},
        {ShareKey::Failure::incomplete(), u"В ключе не хватает сервера, порта или пароля."_s},
        {ShareKey::Failure::plugin(), u"Ключи Shadowsocks с плагином приложение не понимает."_s},
        {ShareKeys::Error(ShareKeys::Failure::empty()),
         u"Тут пусто. Скопируй ссылку с настройкой и попробуй ещё раз."_s},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.errorDescription(), text);
}

}  // namespace
