/*
 * Checks how an app describes itself to a server: ClientIdentity gathers version, system and
 * device model into a user agent and sets them as request headers through apply. The system
 * queries are passed in as functions, so each test scripts what a Mac, a phone or a Linux machine
 * would answer, including failures. Version and model can be read from the finished identity,
 * whereas the install identifier is asked for again at each apply. Text from outside ends up in
 * headers, so control characters are dropped from the model, and an identifier containing them is
 * not sent at all.
 */
#include "service/ClientIdentity.h"

#include "TestSupport.h"

#include <QNetworkRequest>
#include <QRegularExpression>

#include <atomic>

using namespace quelt;
using namespace Qt::StringLiterals;
using Platform = ClientIdentity::Platform;
using Facts = ClientIdentity::SystemFacts;

namespace {

// Imitates a fixed-size system buffer: shorter text is padded with zero bytes, and text that fills
// the size exactly has no terminator.
QByteArray field(QByteArray text, qsizetype size) {
    text.resize(size, '\0');
    return text;
}

// A system whose every query is scripted; by default nothing can be read.
Facts facts(Facts::Version version = {15, 5, 1}) {
    Facts f;
    f.osVersion = [version] { return version; };
    f.hwModelSize = [] { return std::optional<qint64>(); };
    f.hwModel = [](qint64) { return std::optional<QByteArray>(); };
    // All zero bytes read as an empty name, which leads to the fallback model.
    f.unameMachine = [] { return QByteArray(256, '\0'); };
    f.dmiProductName = [] { return std::optional<QByteArray>(); };
    return f;
}

// The size is what the first query reports. The second query then gets the size the identity asks
// for and fills a buffer of just that length.
Facts macWithModel(const QByteArray& model, qint64 size) {
    Facts f = facts();
    f.hwModelSize = [size] { return std::optional<qint64>(size); };
    f.hwModel = [model](qint64 size) { return std::optional<QByteArray>(field(model, size)); };
    return f;
}

// Applies the identity to a fresh request and reads one header back, so nothing set earlier can
// influence the result.
QByteArray header(const ClientIdentity& identity, const char* name) {
    QNetworkRequest request(QUrl(u"https://provider.test/x"_s));
    identity.apply(request);
    return request.rawHeader(name);
}

}  // namespace

TEST(ClientIdentity, MacUserAgentReproducesTheKnownExample) {
    // The model has 14 characters, so 15 leaves room for its zero byte.
    const ClientIdentity identity(u"2.4.1"_s, u"241"_s, u"id-1"_s, Platform::macOS,
                                  macWithModel("MacBookAir10,1", 15));
    EXPECT_EQ(identity.userAgent,
              u"quelt/2.4.1 (macos 15.5; MacBookAir10,1) xray/26.9.9 build/241"_s);
    EXPECT_EQ(identity.osVersion, u"15.5"_s);
    EXPECT_EQ(identity.deviceModel, u"MacBookAir10,1"_s);
    EXPECT_EQ(identity.appVersion, u"2.4.1"_s);
    EXPECT_EQ(identity.build, u"241"_s);
    EXPECT_EQ(identity.platform, Platform::macOS);
    EXPECT_EQ(ClientIdentity::coreVersion, u"26.9.9"_s);
}

TEST(ClientIdentity, MacModelFallsBackToMac) {
    struct Case {
        const char* name;
        Facts facts;
        QString model;
    };
    Facts sizeFails = facts();
    // The model could be read here, but a size of zero or less is enough to fall back.
    Facts sizeZero = macWithModel("Mac14,2", 0);
    Facts sizeNegative = macWithModel("Mac14,2", -4);
    Facts fillFails = facts();
    // The size query succeeds, yet the fill query still returns nothing.
    fillFails.hwModelSize = [] { return std::optional<qint64>(8); };
    Facts emptyText = macWithModel("", 8);
    Facts noZero = macWithModel("Mac14,2", 7);  // the buffer is all text, no NUL
    Facts overlong = facts();                   // a query that fills more than asked
    overlong.hwModelSize = [] { return std::optional<qint64>(4); };
    // Returns seven bytes although four were announced. Only the announced four may count, which
    // gives "Mac1".
    overlong.hwModel = [](qint64) { return std::optional<QByteArray>("Mac14,2"); };
    // The literal is split because a hex escape takes in every hex digit after it, and "\xff1"
    // would be one oversized character. The invalid byte becomes a replacement character instead
    // of spoiling the whole name.
    Facts badUtf8 = macWithModel(
        "Mac\xff"
        "1",
        8);
    Facts controls = macWithModel("Mac\r\n14", 10);
    const Case cases[] = {
        {"size query fails", sizeFails, u"Mac"_s},    {"size zero", sizeZero, u"Mac"_s},
        {"size negative", sizeNegative, u"Mac"_s},    {"fill fails", fillFails, u"Mac"_s},
        {"empty text", emptyText, u"Mac"_s},          {"no zero byte", noZero, u"Mac14,2"_s},
        {"never past the size", overlong, u"Mac1"_s}, {"invalid UTF-8", badUtf8, u"Mac\uFFFD1"_s},
        {"control characters", controls, u"Mac14"_s},
    };
    // The model must agree in all three places where it appears: the field, the user agent and the
    // header.
    for (const Case& c : cases) {
        const ClientIdentity identity(u"1.0"_s, u"1"_s, u""_s, Platform::macOS, c.facts);
        EXPECT_EQ(identity.deviceModel, c.model) << c.name;
        EXPECT_TRUE(identity.userAgent.contains(u"; "_s + c.model + u") xray/"_s)) << c.name;
        EXPECT_EQ(header(identity, "x-device-model"), c.model.toUtf8()) << c.name;
    }
}

TEST(ClientIdentity, VersionDropsThePatch) {
    // The minor number is written even when it is zero, so the result is 15.0 and not 15.
    const ClientIdentity identity(u"1.0"_s, u"1"_s, u""_s, Platform::macOS, facts({15, 0, 1}));
    EXPECT_EQ(identity.osVersion, u"15.0"_s);
    EXPECT_EQ(identity.userAgent, u"quelt/1.0 (macos 15.0; Mac) xray/26.9.9 build/1"_s);
    EXPECT_EQ(header(identity, "x-ver-os"), "15.0");
}

TEST(ClientIdentity, PhoneSaysIosInTheAgentAndIOSInTheHeader) {
    Facts phone = facts({18, 2, 0});
    // The phone's model comes from the uname machine field, not from the hardware model queries
    // used for the Mac.
    phone.unameMachine = [] { return field("iPhone15,2", 256); };
    const ClientIdentity identity(u"3.0"_s, u"300"_s, u"abc"_s, Platform::iOS, phone);
    EXPECT_EQ(identity.userAgent, u"quelt/3.0 (ios 18.2; iPhone15,2) xray/26.9.9 build/300"_s);
    EXPECT_EQ(header(identity, "x-device-os"), "iOS");

    // The machine field holds nothing but zero bytes, so the platform's own fallback name is used.
    Facts blank = facts();
    EXPECT_EQ(ClientIdentity(u"1"_s, u"1"_s, u""_s, Platform::iOS, blank).deviceModel, u"iPhone"_s);
    Facts full = facts();  // 256 bytes of text and no zero byte: all of them
    full.unameMachine = [] { return QByteArray(256, 'x'); };
    EXPECT_EQ(ClientIdentity(u"1"_s, u"1"_s, u""_s, Platform::iOS, full).deviceModel,
              QString(256, u'x'));
}

TEST(ClientIdentity, LinuxModelComesFromTheDmiNameWithoutItsLineBreak) {
    struct Case {
        std::optional<QByteArray> dmi;
        QString model;
    };
    // The line break is removed before the test for emptiness, so a file holding only a line break
    // gives "PC" just like an empty or unreadable one. The last row is split for the same reason
    // as the hex escape above, and its control characters vanish.
    const Case cases[] = {
        {QByteArray("ThinkPad X1 Carbon Gen 9\n"), u"ThinkPad X1 Carbon Gen 9"_s},
        {QByteArray("\n"), u"PC"_s},
        {QByteArray(""), u"PC"_s},
        {std::nullopt, u"PC"_s},
        {QByteArray("Box\x01\x7f"
                    "1\n"),
         u"Box1"_s},
    };
    for (const Case& c : cases) {
        Facts pc = facts({6, 1, 0});
        pc.dmiProductName = [dmi = c.dmi] { return dmi; };
        const ClientIdentity identity(u"1.0"_s, u"7"_s, u"h"_s, Platform::linux, pc);
        EXPECT_EQ(identity.deviceModel, c.model);
        EXPECT_EQ(identity.userAgent,
                  u"quelt/1.0 (linux 6.1; "_s + c.model + u") xray/26.9.9 build/7"_s);
        EXPECT_EQ(header(identity, "x-device-os"), "Linux");
    }
}

TEST(ClientIdentity, ThisMachineGivesAUsableLinuxIdentity) {
    // No facts are passed, so this one reads the real machine. Its values vary, and the checks
    // therefore cover only the form.
    const ClientIdentity identity(u"1.0"_s, u"1"_s, u"h"_s, Platform::linux);
    // Anchored, so the whole version must be two numbers with a dot, with no kernel suffix left
    // over.
    static const QRegularExpression version(
        QRegularExpression::anchoredPattern(u"[0-9]+\\.[0-9]+"_s));
    EXPECT_TRUE(version.match(identity.osVersion).hasMatch()) << qPrintable(identity.osVersion);
    EXPECT_FALSE(identity.deviceModel.isEmpty());
    // The agent is sent as a header value, where a control character has no place.
    for (QChar c : identity.userAgent) EXPECT_NE(c.category(), QChar::Other_Control);
}

TEST(ClientIdentity, ApplySetsTheFiveHeadersReplacingOldValues) {
    const ClientIdentity identity(u"2.4.1"_s, u"241"_s, u"HW-1"_s, Platform::macOS,
                                  macWithModel("MacBookAir10,1", 15));
    QNetworkRequest request(QUrl(u"https://provider.test/x"_s));
    // Three of the five headers get old values first. The count of five at the end shows that
    // apply added two and replaced these.
    request.setRawHeader("User-Agent", "old");
    request.setRawHeader("x-hwid", "old");
    request.setRawHeader("x-device-os", "old");
    identity.apply(request);
    EXPECT_EQ(request.rawHeader("User-Agent"),
              "quelt/2.4.1 (macos 15.5; MacBookAir10,1) xray/26.9.9 build/241");
    EXPECT_EQ(request.rawHeader("x-hwid"), "HW-1");
    EXPECT_EQ(request.rawHeader("x-device-model"), "MacBookAir10,1");
    EXPECT_EQ(request.rawHeader("x-device-os"), "macOS");
    EXPECT_EQ(request.rawHeader("x-ver-os"), "15.5");
    EXPECT_EQ(request.rawHeaderList().size(), 5);
}

TEST(ClientIdentity, AbsentOrEmptyIdentifierRemovesTheHeader) {
    // A missing identifier and an empty one must behave alike.
    for (const std::optional<QString>& id :
         {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        const ClientIdentity identity(u"1"_s, u"1"_s,
                                      ClientIdentity::InstallID([id] { return id; }),
                                      Platform::linux, facts());
        QNetworkRequest request(QUrl(u"https://provider.test/x"_s));
        // Leaving the header alone would not be enough: a value already on the request has to be
        // removed, which leaves the four other headers.
        request.setRawHeader("x-hwid", "stale");
        identity.apply(request);
        EXPECT_FALSE(request.hasRawHeader("x-hwid"));
        EXPECT_EQ(request.rawHeaderList().size(), 4);
    }
    const ClientIdentity fixedEmpty(u"1"_s, u"1"_s, u""_s, Platform::linux, facts());
    QNetworkRequest request(QUrl(u"https://provider.test/x"_s));
    fixedEmpty.apply(request);
    EXPECT_FALSE(request.hasRawHeader("x-hwid"));
    // The identity itself still returns the empty string as given; the decision not to send it is
    // made in apply.
    EXPECT_EQ(fixedEmpty.installID(), std::optional<QString>(u""_s));
}

// The identifier comes from the keychain or from the app group's settings
// file, which anyone who can write the user's files may change; Qt sends a
// header value as it stands, so a line break would add headers of its own.
TEST(ClientIdentity, IdentifierThatWouldBreakTheHeaderIsNotSent) {
    // Covers CR, LF, a zero byte in mid-text, DEL and U+0085, a control character beyond ASCII.
    // The string literals carry their length, so the text after the zero byte is really part of
    // the identifier.
    const QString ids[] = {u"0123456789abcdef\r\nX-Injected: yes"_s,
                           u"0123456789abcdef\nX-Injected: yes"_s,
                           u"0123456789abcdef\r"_s,
                           QString(u"0123456789abcdef\0tail"_s),
                           u"0123456789abcdef\u0085"_s,
                           u"0123456789abcdef\x7f"_s};
    for (const QString& id : ids) {
        const ClientIdentity identity(u"1"_s, u"1"_s, id, Platform::linux, facts());
        QNetworkRequest request(QUrl(u"https://provider.test/x"_s));
        request.setRawHeader("x-hwid", "stale");
        identity.apply(request);
        // The identifier is left out whole rather than cleaned, unlike the device model: a
        // shortened one would be a different identifier.
        EXPECT_FALSE(request.hasRawHeader("x-hwid"))
            << request.rawHeader("x-hwid").toPercentEncoding().constData();
        // Four headers also means that no X-Injected header slipped in beside the missing x-hwid.
        EXPECT_EQ(request.rawHeaderList().size(), 4);
    }
    // Letters beyond ASCII are no control characters: such an id is sent.
    const ClientIdentity wide(u"1"_s, u"1"_s, u"идентификатор-установки"_s, Platform::linux,
                              facts());
    EXPECT_EQ(header(wide, "x-hwid"), u"идентификатор-установки"_s.toUtf8());
}

TEST(ClientIdentity, ReleaseVersionIsTheLeadingNumbers) {
    struct Case {
        QByteArray release;
        int major, minor, patch;
    };
    // Up to three numbers separated by single dots are read from the start, and whatever is
    // missing counts as zero. In "6..1" the empty second part ends the reading, so the 1 is not
    // used. Nine digits stay below the limit of a 32-bit int: 123456789012 is cut to 123456789,
    // and the excess digits are skipped so that the 5 after the dot is still found.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"6.8", 6, 8, 0},
        {"5", 5, 0, 0},
        {"", 0, 0, 0},
        {"linux-6.1", 0, 0, 0},
        {"6..1", 6, 0, 0},
        {"10.20.30.40", 10, 20, 30},
        {QByteArray("4.19\0.7", 6), 4, 19, 0},       // the field ends at its zero byte
        {"123456789012.5", 123456789, 5, 0},         // at most nine digits count
        {"0000000020000000000.1", 200000000, 1, 0},  // leading zeros not among them
        {"6.1.", 6, 1, 0},
    };
    for (const Case& c : cases) {
        const Facts::Version v = Facts::releaseVersion(c.release);
        EXPECT_EQ(v.major, c.major) << c.release.constData();
        EXPECT_EQ(v.minor, c.minor) << c.release.constData();
        EXPECT_EQ(v.patch, c.patch) << c.release.constData();
    }
    // A field without a zero byte is read only to its end.
    const char field[3] = {'7', '.', '2'};
    EXPECT_EQ(Facts::releaseVersion(QByteArrayView(field, 3)).minor, 2);
}

TEST(ClientIdentity, IdentifierIsReadAnewForEveryRequest) {
    // Shared with the lambda, so the test can change the identifier after the identity has been
    // built.
    auto current = std::make_shared<QString>(u"first"_s);
    auto calls = std::make_shared<std::atomic<int>>(0);
    const ClientIdentity identity(u"1"_s, u"1"_s, ClientIdentity::InstallID([current, calls] {
                                      ++*calls;
                                      return std::optional<QString>(*current);
                                  }),
                                  Platform::linux, facts());
    EXPECT_EQ(*calls, 0);  // building the identity does not ask
    EXPECT_EQ(header(identity, "x-hwid"), "first");
    *current = u"second"_s;
    // The copy carries the function along, not the value last read, so it sees the change and adds
    // to the same call counter.
    const ClientIdentity copy = identity;
    EXPECT_EQ(header(copy, "x-hwid"), "second");
    EXPECT_EQ(*calls, 2);  // once per request
}
