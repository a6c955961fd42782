#include "MixedTexts.h"
#include "TestSupport.h"

#include "base/TextKit.h"
#include "links/ShareKeys.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <random>
#include <span>

using namespace Qt::StringLiterals;
using quelt::ShareKey;
using quelt::ShareKeys;

namespace {

ShareKeys keysParsed(const QString& text) {
    auto keys = ShareKeys::fromParsing(text);
    EXPECT_TRUE(keys) << text.left(200).toStdString();
    return keys.value_or(ShareKeys{});
}

std::optional<ShareKeys::Error> keysFailureOf(const QString& text) {
    const auto keys = ShareKeys::fromParsing(text);
    if (keys) return std::nullopt;
    return keys.error();
}

QStringList linksOf(const ShareKeys& keys) {
    QStringList out;
    for (const auto& key : keys.keys) out.append(key.link);
    return out;
}

QStringList namesOf(const ShareKeys& keys) {
    QStringList out;
    for (const auto& key : keys.keys) out.append(key.name);
    return out;
}

QString base64(const QString& text, QByteArray::Base64Options options = {}) {
    return QString::fromLatin1(text.toUtf8().toBase64(options));
}

using quelt::test::MixedTexts;

const QString body =
    u"vless://u@a.test:443?type=ws#Первый\n"
    "trojan://pw@b.test:443#Второй (резерв)\n"
    "ss://YWVzLTEyOC1nY206cHc@c.test:8388#Третий"_s;

TEST(ShareKeys, FindsLinksWhereverTheyStand) {
    const QString text =
        u"Ключи: vless://u@a.test:1. А ещё (trojan://p@b.test:2), "
        u"«ss://YWVzLTEyOC1nY206cHc@c.test:3» "
        "и <socks://d.test:4>, \"vmess://u@e.test:5\" 'vless://u@f.test:6', VLESS://u@g.test:7!\n"
        "vless://u@h.test:8#Имя с пробелами (и скобками) конец\n"
        "vless://u@i.test:9#один vless://u@j.test:10#два  hy2://x@k.test:11#три\n"
        "(vless://u@l.test:12#в скобках) xvless://u@m.test:13 shadowsocks://n.test:14 "
        "1ss://o.test:15 a.trojan://p.test:16 vless:// vless://#x"_s;
    const QStringList expected{
        u"vless://u@a.test:1"_s,
        u"trojan://p@b.test:2"_s,
        u"ss://YWVzLTEyOC1nY206cHc@c.test:3"_s,
        u"socks://d.test:4"_s,
        u"vmess://u@e.test:5"_s,
        u"vless://u@f.test:6"_s,
        u"VLESS://u@g.test:7"_s,
        u"vless://u@h.test:8#Имя с пробелами (и скобками) конец"_s,
        u"vless://u@i.test:9#один"_s,
        u"vless://u@j.test:10#два"_s,
        u"hy2://x@k.test:11#три"_s,
        u"vless://u@l.test:12#в скобках"_s,
    };
    EXPECT_EQ(ShareKeys::links(text), expected);
    EXPECT_TRUE(ShareKeys::links(u"no links here, https://p.test/sub/x"_s).isEmpty());
}

TEST(ShareKeys, NamesStopAtTheEndOfTheLineOrBeforeTheNextLink) {
    const std::pair<QString, QStringList> cases[] = {
        {u"vless://u@a.test:1#a b\tc  \nnext"_s, {u"vless://u@a.test:1#a b\tc"_s}},
        {u"vless://u@a.test:1#x\u3000vless://u@b.test:2"_s,
         {u"vless://u@a.test:1#x"_s, u"vless://u@b.test:2"_s}},
        {u"vless://u@a.test:1#x \n vless://u@b.test:2#y"_s,
         {u"vless://u@a.test:1#x"_s, u"vless://u@b.test:2#y"_s}},
        {u"vless://u@a.test:1#x vlessy://u@b.test:2"_s,
         {u"vless://u@a.test:1#x vlessy://u@b.test:2"_s}},
        {u"vless://u@a.test:1#unbalanced) tail"_s, {u"vless://u@a.test:1#unbalanced"_s}},
        {u"vless://u@a.test:1#[a{b}c] «d» e"_s, {u"vless://u@a.test:1#[a{b}c] «d» e"_s}},
        {u"vless://u@a.test:1#x #y \"q\" <z>"_s, {u"vless://u@a.test:1#x #y \"q\" <z>"_s}},
        {u"vless://u@a.test:1)#name"_s, {u"vless://u@a.test:1)#name"_s}},
        {u"vless://u@a.test:1#"_s, {u"vless://u@a.test:1#"_s}},
    };
    for (const auto& [text, links] : cases)
        EXPECT_EQ(ShareKeys::links(text), links) << text.toStdString();
}

TEST(ShareKeys, ReadsPlainAndBase64BodiesAlike) {
    const ShareKeys plain = keysParsed(body);
    EXPECT_EQ(namesOf(plain), (QStringList{u"Первый"_s, u"Второй (резерв)"_s, u"Третий"_s}));
    EXPECT_EQ(plain.skipped, 0);

    QString wrapped = base64(body);
    for (qsizetype at = 76; at < wrapped.size(); at += 77) wrapped.insert(at, u'\n');
    QString wrappedByCRLF = base64(body);
    for (qsizetype at = 76; at < wrappedByCRLF.size(); at += 78) wrappedByCRLF.insert(at, u"\r\n");
    for (const QString& encoded :
         {base64(body), wrapped, wrappedByCRLF,
          base64(body, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
          base64(body.toUtf8().replace('\n', "\r\n"))}) {
        EXPECT_EQ(keysParsed(encoded), plain) << encoded.left(40).toStdString();
    }
    // Plain links win; the Base64 block beside them is not read.
    EXPECT_EQ(linksOf(keysParsed(u"vless://u@z.test:1\n"_s + base64(body))),
              QStringList{u"vless://u@z.test:1"_s});
}

TEST(ShareKeys, CarriageReturnsDoNotReachNames) {
    const ShareKeys keys = keysParsed(u"vless://u@a.test:1#Один\r\nvless://u@b.test:2#Два\r\n"_s);
    EXPECT_EQ(namesOf(keys), (QStringList{u"Один"_s, u"Два"_s}));
}

TEST(ShareKeys, DuplicatesCollapseAndTheFirstWins) {
    const ShareKeys keys = keysParsed(
        u"vless://u@a.test:1?sni=x#N vless://u@a.test:1?sni=y#N\nvless://u@a.test:1#N\nvless://u@a.test:1#M"_s);
    EXPECT_EQ(linksOf(keys), (QStringList{u"vless://u@a.test:1?sni=x"_s, u"vless://u@a.test:1"_s}));
    EXPECT_EQ(keys.skipped, 0);
}

TEST(ShareKeys, KeepsTheFirst200AndCountsFailuresBeforeThem) {
    QStringList lines;
    lines.append(u"vless://u@bad.test"_s);  // no port: counted
    for (int i = 0; i < 250; ++i) lines.append(u"vless://u@h%1.test:443"_s.arg(i));
    lines.insert(150, u"hy2://x@bad.test:1"_s);  // before the 200th key: counted
    lines.insert(240, u"ssr://bad"_s);           // after it: not even read
    const ShareKeys keys = keysParsed(lines.join(u'\n'));
    ASSERT_EQ(keys.keys.size(), ShareKeys::limit);
    EXPECT_EQ(keys.keys.front().host, u"h0.test"_s);
    EXPECT_EQ(keys.keys.back().host, u"h199.test"_s);
    EXPECT_EQ(keys.skipped, 2);
}

TEST(ShareKeys, FailuresTellWhyNothingWasRead) {
    using Error = ShareKeys::Error;
    const std::pair<QString, Error> cases[] = {
        {u""_s, ShareKeys::Failure::empty()},
        {u" \r\n\t "_s, ShareKeys::Failure::empty()},
        {u"просто текст без ключей"_s, ShareKeys::Failure::noKeys()},
        {base64(u"just words"_s), ShareKeys::Failure::noKeys()},
        {u"shadowsocks://YWVzLTEyOC1nY206cHc@c.test:8388"_s, ShareKeys::Failure::noKeys()},
        {u"hysteria2://pw@a.test:443\ntuic://x@b.test:1"_s,
         ShareKey::Failure::unsupported(u"hysteria2"_s)},
        {u"vless://u@a.test:443?type=h2 trojan://@b.test:1"_s,
         ShareKey::Failure::unsupported(u"VLESS · h2"_s)},
    };
    for (const auto& [text, error] : cases)
        EXPECT_EQ(keysFailureOf(text), error) << text.toStdString();

    EXPECT_EQ(ShareKeys::Error(ShareKeys::Failure::noKeys()).errorDescription(),
              u"Здесь нет ключей, которые понимает приложение."_s);
    EXPECT_EQ(ShareKeys::Error(ShareKeys::Failure::empty()).errorDescription(),
              u"Тут пусто. Скопируй ссылку с настройкой и попробуй ещё раз."_s);
    EXPECT_EQ(ShareKeys::Error(ShareKey::Failure::unsupported(u"hysteria2"_s)).errorDescription(),
              u"Ключи вида hysteria2 приложение пока не понимает."_s);

    const ShareKeys mixed = keysParsed(u"hy2://x@a.test:1 vless://u@b.test:2"_s);
    EXPECT_EQ(mixed.keys.size(), 1);
    EXPECT_EQ(mixed.skipped, 1);
}

TEST(ShareKeys, TextReadsBackIntoTheSameKeys) {
    const ShareKeys keys =
        keysParsed(body + u"\nsocks5://a:b@d.test:1080#Имя #2 (x)\nvless://u@e.test:1"_s);
    EXPECT_EQ(keys.text().count(u'\n'), keys.keys.size() - 1);
    EXPECT_FALSE(keys.text().endsWith(u'\n'));
    EXPECT_EQ(keysParsed(keys.text()), keys);
}

// The finder scans by hand so that it stays linear; on ordinary text it must
// find exactly what the link pattern it replaces finds. The pattern below is
// that one, with "\s" spelled as the ICU class it stands for, and each match
// loses the sentence around it by the same rule.
QString withoutSentence(const QString& link) {
    const qsizetype hash = link.indexOf(u'#');
    if (hash < 0) {
        const QString ends = u".!?:,;)]}»"_s;
        qsizetype from = 0, to = link.size();
        while (from < to && ends.contains(link[from])) ++from;
        while (to > from && ends.contains(link[to - 1])) --to;
        return link.sliced(from, to - from);
    }
    QString name;
    int depth = 0;
    for (const QChar c : link.sliced(hash + 1)) {
        if (u"([{«"_s.contains(c)) {
            ++depth;
        } else if (u")]}»"_s.contains(c)) {
            if (depth == 0) break;
            --depth;
        }
        name += c;
    }
    return link.first(hash + 1) + quelt::TextKit::trimBlanks(name);
}

QRegularExpression linkPattern() {
    QStringList schemes;
    for (const auto kind : quelt::allCases<ShareKey::Kind>())
        schemes.append(QRegularExpression::escape(ShareKey::scheme(kind)));
    schemes.append(u"socks5"_s);
    for (const QString& scheme : ShareKey::knownButUnsupported())
        schemes.append(QRegularExpression::escape(scheme));
    const QString space = uR"([\t\n\f\r\p{Z}])"_s;
    const QString start = u"(?<![A-Za-z0-9+.-])(?:"_s + schemes.join(u'|') + u")://"_s;
    const QRegularExpression pattern(start + uR"([^\t\n\f\r\p{Z}"'<>«»#]+(?:#(?:(?!)"_s + space +
                                         u"+"_s + start + uR"()[^\n])*)?)"_s,
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QStringList linksByPattern(const QString& text) {
    static const QRegularExpression pattern = linkPattern();
    EXPECT_TRUE(pattern.isValid()) << pattern.errorString().toStdString();
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(withoutSentence(it.next().captured()));
    return found;
}

TEST(ShareKeys, FindsWhatTheLinkPatternFindsOnOrdinaryText) {
    const QString pieces[] = {
        u"vless://"_s,
        u"VMess://"_s,
        u"trojan://"_s,
        u"ss://"_s,
        u"Socks5://"_s,
        u"socks://"_s,
        u"hy2://"_s,
        u"naive+https://"_s,
        u"shadowsocks://"_s,
        u"xvless://"_s,
        u"a.ss://"_s,
        u"://"_s,
        u"u@h.test:1"_s,
        u"#"_s,
        u" "_s,
        u"   "_s,
        u"\t"_s,
        u"\n"_s,
        u"\r\n"_s,
        u"\u00A0"_s,
        u"\u3000"_s,
        u"\u2028"_s,
        u"("_s,
        u")"_s,
        u"["_s,
        u"]"_s,
        u"{"_s,
        u"}"_s,
        u"«"_s,
        u"»"_s,
        u"\""_s,
        u"'"_s,
        u"<"_s,
        u">"_s,
        u"."_s,
        u","_s,
        u"!"_s,
        u"?"_s,
        u":"_s,
        u";"_s,
        u"Имя"_s,
        u"a"_s,
        u"1"_s,
        u"-"_s,
        u"+"_s,
        u"/"_s,
        u"%20"_s,
        u"🇩🇪"_s,
    };
    MixedTexts texts(pieces, 24, 20261214);
    for (int round = 0; round < 4000; ++round) {
        const QString text = texts.next();
        ASSERT_EQ(ShareKeys::links(text), linksByPattern(text)) << text.toStdString();
    }
}

// The finder as it was before it looked for "://" first: at every letter it
// compared each scheme in turn. The faster finder must find exactly what it
// found, also where the pattern above differs from both (a case-insensitive
// "[A-Za-z]" also takes the Kelvin sign and the long s before a scheme).
QStringList linksByEveryScheme(const QString& text) {
    QStringList schemes;
    for (const auto kind : quelt::allCases<ShareKey::Kind>())
        schemes.append(ShareKey::scheme(kind));
    schemes.append(u"socks5"_s);
    for (const QString& scheme : ShareKey::knownButUnsupported()) schemes.append(scheme);
    const auto glues = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'+' || u == u'.' || u == u'-';
    };
    const auto startAt = [&](qsizetype at) -> qsizetype {
        if (at >= text.size()) return 0;
        const char16_t u = text[at].unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))) return 0;
        if (at > 0 && glues(text[at - 1])) return 0;
        for (const QString& scheme : schemes) {
            const qsizetype end = at + scheme.size();
            if (end + 3 > text.size()) continue;
            if (QStringView(text).sliced(at, scheme.size()).compare(scheme, Qt::CaseInsensitive))
                continue;
            if (QStringView(text).sliced(end, 3) == u"://") return scheme.size() + 3;
        }
        return 0;
    };
    const auto isSpace = [](QChar c) {
        return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' ||
               c.category() == QChar::Separator_Space || c.category() == QChar::Separator_Line ||
               c.category() == QChar::Separator_Paragraph;
    };
    QStringList found;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype start = startAt(i);
        qsizetype p = i + start;
        while (start && p < n && !isSpace(text[p]) && !u"\"'<>«»#"_s.contains(text[p])) ++p;
        if (start == 0 || p == i + start) {
            ++i;
            continue;
        }
        if (p < n && text[p] == u'#') {
            for (++p; p < n && text[p] != u'\n';) {
                if (!isSpace(text[p])) {
                    ++p;
                    continue;
                }
                qsizetype runEnd = p, lineEnd = -1;
                for (; runEnd < n && isSpace(text[runEnd]); ++runEnd)
                    if (lineEnd < 0 && text[runEnd] == u'\n') lineEnd = runEnd;
                if (startAt(runEnd) != 0) break;
                if (lineEnd >= 0) {
                    p = lineEnd;
                    break;
                }
                p = runEnd;
            }
        }
        found.append(withoutSentence(text.sliced(i, p - i)));
        i = p;
    }
    return found;
}

// The finder looks for "://" first and walks back to the scheme: texts made
// of scheme fragments, the characters that glue to them, the two non-ASCII
// letters that compare equal to "k" and "s", and long glued runs.
TEST(ShareKeys, FindsWhatEverySchemeCompareFoundAroundSchemes) {
    const QString pieces[] = {
        u"vless"_s,  u"vmess"_s,  u"trojan"_s, u"ss"_s,          u"socks"_s, u"socks5"_s,
        u"ssr"_s,    u"hy2"_s,    u"tuic"_s,   u"naive+https"_s, u"https"_s, u"wg"_s,
        u"VLESS"_s,  u"Ss"_s,     u"://"_s,    u":"_s,           u"//"_s,    u"/"_s,
        u"\u212A"_s, u"\u017F"_s, u"x"_s,      u"k"_s,           u"s"_s,     u"1"_s,
        u"+"_s,      u"."_s,      u"-"_s,      u"_"_s,           u" "_s,     u"#"_s,
        u"\n"_s,     u"a@h:1"_s,  u"é"_s,      u"\u00A0"_s,      u"("_s,     u"»"_s,
    };
    MixedTexts texts(pieces, 40, 49);
    for (int round = 0; round < 6000; ++round) {
        const QString text = texts.next();
        ASSERT_EQ(ShareKeys::links(text), linksByEveryScheme(text)) << text.toStdString();
    }
}

// Links among long stretches of prose, markup and "v " runs, as subscription
// pages and pasted messages hold them.
TEST(ShareKeys, FindsWhatTheOldFinderAndThePatternFindInLongTexts) {
    const QString pieces[] = {
        u"The quick brown fox jumps over the lazy dog. "_s,
        u"<a href=\"https://example.test/path?q=1\">ссылка</a>\n"_s,
        u"v v v v v v v v "_s,
        u"vless://id@edge.test:443?type=ws#Узел 1 "_s,
        u"ss://YWVzOmtleQ@h.test:8388#"_s,
        u"trojan://pw@t.test:443 "_s,
        u"vmess://eyJ2IjoyfQ==\n"_s,
        u"note: see soc\u212As://a@b.test:1 or shadowsocks://x "_s,
        u"\r\n"_s,
        u"   \t"_s,
    };
    MixedTexts texts(pieces, 200, 4949);
    for (int round = 0; round < 300; ++round) {
        const QString text = texts.next();
        ASSERT_EQ(ShareKeys::links(text), linksByEveryScheme(text)) << text.toStdString();
        ASSERT_EQ(ShareKeys::links(text), linksByPattern(text)) << text.toStdString();
    }
}

TEST(ShareKeys, AHugeRunOfSpacesInANameStaysLinear) {
    const QString text = u"vless://a@h.test:1#"_s + QString(2'000'000, u' ') + u"x"_s;
    const auto started = std::chrono::steady_clock::now();
    const ShareKeys keys = keysParsed(text);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_EQ(keys.keys.size(), 1);
    EXPECT_EQ(keys.keys.front().name, u"x"_s);
}

// Names of one to sixty pieces after a link, four thousand of them: the
// finder reads each as both reference finders do.
void expectNamesReadAlike(std::span<const QString> pieces, unsigned seed) {
    MixedTexts texts(pieces, 60, seed);
    for (int round = 0; round < 4000; ++round) {
        const QString text = u"vless://u@n.test:1#"_s + texts.next();
        ASSERT_EQ(ShareKeys::links(text), linksByEveryScheme(text)) << text.toStdString();
        ASSERT_EQ(ShareKeys::links(text), linksByPattern(text)) << text.toStdString();
    }
}

// Names are read four characters at a time where nothing can end them:
// long runs of letters, of spaces and of other white space, with brackets,
// their ASCII neighbours, line ends and the next link at every offset from
// such a run.
TEST(ShareKeys, LongNamesReadAlikeAtEveryOffset) {
    const QString pieces[] = {
        u"x"_s,
        u"xxxx"_s,
        u"xxxxxxx"_s,
        u"Имя"_s,
        u"Y"_s,
        u"y"_s,
        u"_"_s,
        u"Z"_s,
        u"z"_s,
        u"\x7f"_s,
        u"("_s,
        u")"_s,
        u"["_s,
        u"]"_s,
        u"{"_s,
        u"}"_s,
        u"«"_s,
        u"»"_s,
        u" "_s,
        u"    "_s,
        u"     "_s,
        u"\t"_s,
        u"\u00A0"_s,
        u"\u2028"_s,
        u"\u3000"_s,
        u"\n"_s,
        u"#"_s,
        u"!"_s,
        u"\u0001"_s,
        u"vless://a@h.test:1#"_s,
        u" vless://b@h.test:2#"_s,
        u"🇩🇪"_s,
    };
    expectNamesReadAlike(pieces, 2027);
}

// A body written with CR LF line ends gives the keys that the same body with
// LF gives: names that run to the line's end, with blanks, brackets or a
// lone CR before it, links alone on their line, several on one, and white
// space between them.
TEST(ShareKeys, BodiesWithCrLfReadAsWithLf) {
    const QString pieces[] = {
        u"vless://u@a.test:1"_s,
        u"vless://u@b.test:2#Имя"_s,
        u"trojan://p@c.test:3#Узел (резерв)"_s,
        u"ss://YWVzLTEyOC1nY206cHc@d.test:4#SS "_s,
        u"vless://u@e.test:5?sni=x#"_s,
        u"vless://u@f.test:6#x\t"_s,
        u"vless://u@g.test:7#a)"_s,
        u"hy2://x@h.test:8#b"_s,
        u" "_s,
        u"\t"_s,
        u"\r"_s,
        u"\u00A0"_s,
        u"\u3000"_s,
        u"🇩🇪"_s,
        u"текст"_s,
        u"\n"_s,
        u"\n\n"_s,
    };
    MixedTexts texts(pieces, 30, 8989);
    for (int round = 0; round < 3000; ++round) {
        const QString text = texts.next();
        const QString crLf = QString(text).replace(u"\n"_s, u"\r\n"_s);
        ASSERT_EQ(ShareKeys::fromParsing(crLf), ShareKeys::fromParsing(text)) << crLf.toStdString();
    }
    // A subscription of a thousand links, each on its own line.
    QString lines;
    for (int i = 0; i < 1000; ++i)
        lines += u"vless://u@h%1.test:443?type=ws#Узел %1 (резерв)  \n"_s.arg(i);
    const ShareKeys keys = keysParsed(QString(lines).replace(u"\n"_s, u"\r\n"_s));
    EXPECT_EQ(keys, keysParsed(lines));
    ASSERT_EQ(keys.keys.size(), ShareKeys::limit);
    EXPECT_EQ(keys.keys.back().name, u"Узел 199 (резерв)"_s);
}

// Names of any script are read four characters at a time where nothing can
// end them: Cyrillic, emoji, separators outside ASCII and the characters
// beside them, guillemets and their neighbours, at every offset.
TEST(ShareKeys, NamesOfAnyScriptReadAlikeAtEveryOffset) {
    const QString pieces[] = {
        u"x"_s,
        u"Имя"_s,
        u"Германия"_s,
        u"🇩🇪"_s,
        u"🚀"_s,
        u"№"_s,
        u"\u0085"_s,
        u"\u009F"_s,
        u"\u00A0"_s,
        u"\u00A1"_s,
        u"\u1680"_s,
        u"\u167F"_s,
        u"\u1681"_s,
        u"\u1FFF"_s,
        u"\u2000"_s,
        u"\u200A"_s,
        u"\u200B"_s,
        u"\u2028"_s,
        u"\u202F"_s,
        u"\u205F"_s,
        u"\u2FFF"_s,
        u"\u3000"_s,
        u"\u3001"_s,
        u"\u7FFF"_s,
        u"\u8000"_s,
        u"\uA000"_s,
        u"\uFFFF"_s,
        u"\u0120"_s,
        u"\u0128"_s,
        u"\u015B"_s,
        u"\u01AB"_s,
        u"\u00AA"_s,
        u"\u00AB"_s,
        u"\u00BB"_s,
        u"\u00AF"_s,
        u"\u00BF"_s,
        u"("_s,
        u")"_s,
        u"["_s,
        u"]"_s,
        u"{"_s,
        u"}"_s,
        u"Y"_s,
        u"_"_s,
        u"\x7f"_s,
        u"\u0001"_s,
        u" "_s,
        u"\t"_s,
        u"\n"_s,
        u"\r\n"_s,
        u"!"_s,
        u"#"_s,
        u" vless://b@h.test:2#"_s,
    };
    expectNamesReadAlike(pieces, 8990);
}

// A name of a few hundred thousand mixed characters (letters, digits,
// punctuation, balanced brackets, Cyrillic, emoji, single spaces) is the
// key's name, whole.
TEST(ShareKeys, ALongNameOfMixedCharactersIsReadWhole) {
    const QString pieces[] = {
        u"Server"_s,   u"Узел"_s, u"Германия"_s, u"42"_s,    u"."_s,  u","_s, u"-"_s,
        u"_"_s,        u"|"_s,    u"!"_s,        u"№"_s,     u":"_s,  u"'"_s, u"\""_s,
        u"(резерв)"_s, u"[DE]"_s, u"{1}"_s,      u"«Имя»"_s, u"🇩🇪"_s, u"🔥"_s, u" "_s,
    };
    std::mt19937 random(89);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    QString name = u"x"_s;
    while (name.size() < 300'000) name += pieces[piece(random)];
    name += u'x';
    const QString text = u"vless://u@n.test:1#"_s + name;
    EXPECT_EQ(ShareKeys::links(text), QStringList{text});
    EXPECT_EQ(ShareKeys::links(text), linksByEveryScheme(text));
    const ShareKeys keys = keysParsed(text + u"\r\nvless://u@m.test:2#"_s + name + u" \r\n"_s);
    ASSERT_EQ(keys.keys.size(), 2);
    EXPECT_EQ(keys.keys.front().name, name);
    EXPECT_EQ(keys.keys.back().name, name);
}

// What a body's read gives, built from the finder's texts: each found link
// (a name with the blanks around it trimmed) read as a key alone, the first
// of each id kept, up to the limit.
std::expected<ShareKeys, ShareKeys::Error> keysOfFoundLinks(const QString& body) {
    ShareKeys keys;
    std::optional<ShareKey::Failure> firstFailure;
    for (const QString& link : ShareKeys::links(QString(body).replace(u"\r\n"_s, u"\n"_s))) {
        auto key = ShareKey::fromParsing(link);
        if (!key) {
            ++keys.skipped;
            if (!firstFailure) firstFailure = key.error();
            continue;
        }
        if (std::any_of(keys.keys.begin(), keys.keys.end(),
                        [&](const ShareKey& kept) { return kept.id == key->id; }))
            continue;
        keys.keys.append(std::move(*key));
        if (keys.keys.size() == ShareKeys::limit) break;
    }
    if (!keys.keys.isEmpty()) return keys;
    if (firstFailure) return std::unexpected(*firstFailure);
    return std::unexpected(ShareKeys::Failure::noKeys());
}

// A body's links reach the key's reader as parts of the body, the blanks
// around a name left to the reader's own trim: the keys are those of the
// finder's texts read one by one, whatever white space surrounds the links
// and their names (spaces, tabs, CR LF, no-break and ideographic spaces,
// percent-encoded blanks), with sentence punctuation, brackets, surrogate
// pairs and lone surrogates beside them. Each key's id is the SHA-256 of
// "kind|host|port|user|name" in UTF-8.
TEST(ShareKeys, KeysOfABodyAreTheKeysOfItsFoundLinks) {
    const QString pieces[] = {
        u"vless://u@a.test:1"_s,
        u"vless://u@b.test:2#"_s,
        u"trojan://p@c.test:3#Узел"_s,
        u"ss://YWVzLTEyOC1nY206cHc@d.test:4#"_s,
        u"vless://u@e.test:5?type=ws#%20%D0%98%D0%BC%D1%8F%09"_s,
        u"vless://u@f.test:6#%"_s,
        u"vmess://u@g.test:7#"_s,
        u"hy2://x@h.test:8#"_s,
        u"x"_s,
        u"Имя"_s,
        u"%41"_s,
        u"%2"_s,
        u" "_s,
        u"  "_s,
        u"\t"_s,
        u"\r\n"_s,
        u"\n"_s,
        u"\r"_s,
        u"\u00A0"_s,
        u"\u3000"_s,
        u"\u2028"_s,
        u"."_s,
        u","_s,
        u"!"_s,
        u"("_s,
        u")"_s,
        u"«"_s,
        u"»"_s,
        u"🇩🇪"_s,
        u"\xD83D"_s,
        u"\xDE80"_s,
    };
    MixedTexts texts(pieces, 24, 1989);
    const auto idOf = [](const ShareKey& key) {
        const QByteArray digest = QCryptographicHash::hash(
            (quelt::rawValue(key.kind) + u'|' + key.host + u'|' + QString::number(key.port) + u'|' +
             key.link.section(u"://"_s, 1).section(u'@', 0, 0).section(u':', 0, 0) + u'|' +
             key.name)
                .toUtf8(),
            QCryptographicHash::Sha256);
        return u"k-"_s + QString::fromLatin1(digest.first(6).toHex());
    };
    int read = 0;
    for (int round = 0; round < 4000; ++round) {
        const QString text = texts.next();
        if (quelt::TextKit::whitespaceAndNewlinesTrimmed(text).isEmpty()) continue;
        const auto keys = ShareKeys::fromParsing(text);
        ASSERT_EQ(keys, keysOfFoundLinks(text)) << text.toStdString();
        if (!keys) continue;
        ++read;
        for (const ShareKey& key : keys->keys) {
            if (key.kind != ShareKey::Kind::shadowsocks) {
                ASSERT_EQ(key.id, idOf(key)) << text.toStdString();
            }
        }
    }
    EXPECT_GT(read, 1000);
}

}  // namespace
