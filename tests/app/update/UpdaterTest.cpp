/*
 * Takes the updater through its whole course: reading and verifying a manifest, comparing
 * versions, downloading and unpacking an archive, and swapping the installed bundle for the new
 * one. The UpdaterManifest tests call the static functions directly; the UpdaterTest ones run an
 * Updater against a local server and real folders. There publish() sets what the server offers,
 * check() fetches it and fills ready(), and apply() installs what is ready, so a test calls them
 * in that order. Time, program launch and quit are replaced by members of the fixture that the
 * tests steer or read.
 */
#include "Updater.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "UpdateTestKit.h"

#include "base/JsonSettings.h"
#include "base/VirtualTime.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

using namespace vesk;
using namespace vesk::testkit;
namespace support = quelt::test;
using namespace Qt::StringLiterals;
using Reply = quelt::test::LocalHttpServer::Reply;

namespace {

// The signature covers message() and not this JSON, so the order of members and the white space
// here do not matter to it.
QByteArray manifestJson(const Updater::Manifest& m) {
    return QJsonDocument(QJsonObject{{u"version"_s, m.version},
                                     {u"file"_s, m.file},
                                     {u"size"_s, double(m.size)},
                                     {u"sha256"_s, m.sha256},
                                     {u"sig"_s, m.sig}})
        .toJson();
}

const QList<QPair<QByteArray, QByteArray>> jsonType{{"Content-Type", "application/json"}};

// Hidden entries are included, so a left-over dot file would fail the comparisons too.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The ASSERT inside needs a function that returns void, and its failure leaves this helper only:
// the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An installed program (version 1.0) beside its update folder, an origin on
// 127.0.0.1 that serves the manifest and the archive, and the updater over
// them, its launcher and quit recorded.
class UpdaterTest : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test to put version 1.0 back, so it must work on a
    // folder that was removed.
    void SetUp() override {
        writeFile(bundle() + u"/bundle.json"_s,
                  R"({"identifier":"app.quelt.mac","version":"1.0"})");
        writeFile(bundle() + u"/vesk"_s, "old");
    }

    QString bundle() const { return dir.filePath(u"opt/Vesk"_s); }
    QString updates() const { return dir.filePath(u"opt/.Vesk-updates"_s); }

    // Each call returns a new environment over the same server, settings, clock and records. Tests
    // change single members of their copy before they build an Updater from it.
    Updater::Environment environment() {
        return Updater::Environment{
            .manifestURL = server.url(u"/mac/update.json"_s),
            .publicKey = key.publicKey(),
            .current = u"1.0"_s,
            .bundle = bundle(),
            .programFolder = bundle(),
            .updateFolder = updates(),
            .defaults = defaults,
            .transport =
                quelt::HttpTransport::live(quelt::HttpTransport::Options{.idleTimeout = 5}),
            .download = UpdateDownload::live(),
            .launch =
                [this](const QString& program, const QStringList& arguments) {
                    // Program and arguments go into one flat list, so a test compares a whole
                    // launch at once. launchWorks is read at the moment of the launch and may be
                    // changed after the Updater was built.
                    launched.append(program);
                    launched += arguments;
                    return launchWorks;
                },
            .quit = [this] { ++quits; },
            .clock = time,
        };
    }

    Reply serve(const quelt::test::LocalHttpServer::Request& request) {
        if (request.target == "/mac/update.json") return manifestReply;
        // A null archive answers 404, whereas one that is empty but not null would be served with
        // 200.
        if (request.target == "/mac/" + manifest.file.toUtf8() && !archive.isNull())
            return Reply{200, {}, archive};
        return Reply{404};
    }
    int requestsFor(const QByteArray& target) const {
        int n = 0;
        for (const auto& r : server.requests()) n += r.target == target;
        return n;
    }
    // Sets the archive, its signed manifest and the reply together so that they agree. A test that
    // wants them to disagree replaces `archive` afterwards.
    void publish(const QString& version, const QByteArray& bytes) {
        archive = bytes;
        manifest = key.manifest(version, bytes);
        manifestReply = Reply{200, jsonType, manifestJson(manifest)};
    }

    // Declared before `defaults`, whose file lies in this folder and is opened while the members
    // are being initialised.
    QTemporaryDir dir;
    TestKey key;
    // Stands still until a test moves it, so waiting times are checked to the second without
    // waiting.
    std::shared_ptr<quelt::VirtualTime> time = std::make_shared<quelt::VirtualTime>();
    std::shared_ptr<QSettings> defaults{
        quelt::JsonSettings::open(dir.filePath(u"defaults.json"_s))};
    QByteArray archive;
    Updater::Manifest manifest;
    // Until publish() is called the origin has no manifest.
    Reply manifestReply{404};
    // Declared after the replies that its handler reads, so it is destroyed before them.
    quelt::test::LocalHttpServer server{[this](const auto& request) { return serve(request); }};
    QStringList launched;
    bool launchWorks = true;
    int quits = 0;
};

}  // namespace

TEST(UpdaterManifest, SignedTextIsExactlyFiveLines) {
    // Each of the five lines ends with a line feed, the last one too, and the signature is no part
    // of the text.
    const Updater::Manifest m{u"1.2.3"_s, u"Vesk-1.2.3.zip"_s, 123, QString(64, u'a'), u"x"_s};
    EXPECT_EQ(m.message(),
              "vesk-mac-update\n1.2.3\nVesk-1.2.3.zip\n123\n" + QByteArray(64, 'a') + "\n");
}

TEST(UpdaterManifest, VerifyChecksEveryFieldThenTheSignature) {
    TestKey key;
    const Updater::Manifest good = key.manifest(u"1.2.3"_s, "archive bytes");
    ASSERT_TRUE(Updater::verify(good, key.publicKey()).has_value());

    // Signs the altered manifest anew, so that a refusal can come only from the form of a field
    // and not from the signature.
    const auto signedAs = [&](Updater::Manifest m) {
        m.sig = QString::fromLatin1(key.sign(m.message()).toBase64());
        return m;
    };
    // Keeps the signature of the good manifest. Used without signedAs, it shows that a change
    // after signing is noticed.
    const auto changed = [&](auto edit) {
        Updater::Manifest m = good;
        edit(m);
        return m;
    };
    const QString version = u"update.json: версия не по форме"_s;
    const QString file = u"update.json: имя файла не по форме"_s;
    const QString size = u"update.json: размер не по форме"_s;
    const QString sum = u"update.json: сумма не по форме"_s;
    const QString sig = u"update.json: подпись не сошлась"_s;
    struct Case {
        const char* name;
        Updater::Manifest manifest;
        // No text means that the manifest has to pass.
        std::optional<QString> failure;
    };
    // The file name follows the version; otherwise a good version could fail because of its file
    // name.
    const auto withVersion = [&](const QString& v) {
        return signedAs(changed([&](auto& m) {
            m.version = v;
            m.file = u"Vesk-"_s + v + u".zip"_s;
        }));
    };
    // Limits show as pairs: 9999.99999 passes and 12345.1 does not; 419,430,399 bytes pass and one
    // more, exactly 400 MiB, does not. The signatures without padding, with a line break or with a
    // space would still give the right 64 bytes in Qt's lenient Base64 decoding, so their refusal
    // shows that the text itself is checked strictly.
    const Case cases[] = {
        {"two groups", withVersion(u"1.2"_s), std::nullopt},
        {"four groups", withVersion(u"10.0.0.1"_s), std::nullopt},
        {"widest groups", withVersion(u"9999.99999"_s), std::nullopt},
        {"a lone number", withVersion(u"1"_s), version},
        {"five groups", withVersion(u"1.2.3.4.5"_s), version},
        {"five digits first", withVersion(u"12345.1"_s), version},
        {"a letter", withVersion(u"1.2a"_s), version},
        {"an empty group", withVersion(u"1..2"_s), version},
        {"a leading space", withVersion(u" 1.2"_s), version},
        {"a trailing line break", withVersion(u"1.2\n"_s), version},
        {"other digits", withVersion(u"1.\u0663"_s), version},
        {"file name", signedAs(changed([](auto& m) { m.file = u"Vesk-1.2.3.tar"_s; })), file},
        {"largest size", signedAs(changed([](auto& m) { m.size = 419'430'399; })), std::nullopt},
        {"size too large", signedAs(changed([](auto& m) { m.size = 419'430'400; })), size},
        {"size zero", signedAs(changed([](auto& m) { m.size = 0; })), size},
        {"size negative", signedAs(changed([](auto& m) { m.size = -5; })), size},
        {"upper-case sum", signedAs(changed([](auto& m) { m.sha256 = m.sha256.toUpper(); })), sum},
        {"sum with a line break", signedAs(changed([](auto& m) { m.sha256 += u"\n"_s; })), sum},
        {"size changed after signing", changed([](auto& m) { m.size += 1; }), sig},
        {"signature without padding", changed([](auto& m) { m.sig.chop(2); }), sig},
        {"signature with a line break", changed([](auto& m) { m.sig.insert(40, u'\n'); }), sig},
        {"signature with a space", changed([](auto& m) { m.sig.insert(4, u' '); }), sig},
        {"signature of 63 bytes",
         changed([](auto& m) { m.sig = QString::fromLatin1(QByteArray(63, 'x').toBase64()); }),
         sig},
        {"signature over the text without its last line feed", changed([&](auto& m) {
             // chopped(1) drops the final line feed, so this is a genuine signature by the right
             // key over a text one byte shorter.
             m.sig = QString::fromLatin1(key.sign(m.message().chopped(1)).toBase64());
         }),
         sig},
    };
    for (const Case& c : cases) {
        const auto verified = Updater::verify(c.manifest, key.publicKey());
        if (c.failure) {
            ASSERT_FALSE(verified.has_value()) << c.name;
            EXPECT_EQ(verified.error().errorDescription(), *c.failure) << c.name;
        } else {
            EXPECT_TRUE(verified.has_value()) << c.name;
        }
    }
    TestKey other;
    EXPECT_FALSE(Updater::verify(good, other.publicKey()).has_value()) << "another maker's key";
    EXPECT_FALSE(Updater::verify(good, u""_s).has_value()) << "no key built in";
    // The 32 bytes of a key make 44 characters of Base64 ending in "="; without that sign a
    // lenient decoder would still find the same key.
    EXPECT_FALSE(Updater::verify(good, key.publicKey().chopped(1)).has_value())
        << "a key that is no Base64";
}

TEST(UpdaterManifest, DecodeWantsFiveTypedMembers) {
    // An unknown member is ignored. The sum "ab" and the signature "cd" pass as well, since
    // decoding looks at types and leaves their form to verify().
    const auto decoded = Updater::Manifest::decode(
        R"({"version":"1.2","file":"Vesk-1.2.zip","size":42,"sha256":"ab","sig":"cd","extra":true})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (Updater::Manifest{u"1.2"_s, u"Vesk-1.2.zip"_s, 42, u"ab"_s, u"cd"_s}));
    // In turn: size missing, version a number, size a string, size a fraction, an array instead of
    // an object, and no JSON at all.
    for (const QByteArray& body :
         {QByteArray(R"({"version":"1.2","file":"f","sha256":"ab","sig":"cd"})"),
          QByteArray(R"({"version":1.2,"file":"f","size":1,"sha256":"ab","sig":"cd"})"),
          QByteArray(R"({"version":"1","file":"f","size":"1","sha256":"ab","sig":"cd"})"),
          QByteArray(R"({"version":"1","file":"f","size":1.5,"sha256":"ab","sig":"cd"})"),
          QByteArray(R"([1])"), QByteArray("<html>")})
        EXPECT_FALSE(Updater::Manifest::decode(body).has_value()) << body.constData();
}

TEST(UpdaterManifest, SizeIsReadAsAnIntegerWithEveryDigit) {
    const auto body = [](const char* size) {
        return QByteArray(R"({"version":"1.2","file":"Vesk-1.2.zip","size":)") + size +
               R"(,"sha256":"ab","sig":"cd"})";
    };
    struct Case {
        const char* size;
        // Either the number that must be read or the exact text of the failure.
        std::expected<qint64, QString> read;
    };
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: read through one,
    // it would end in 2. 9223372036854775808 is one more than qint64 can hold and fails as a size
    // out of form, whereas 12.5, true and null fail as no whole number.
    const Case cases[] = {
        {"9007199254740993", 9007199254740993LL},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9007199254740993", -9007199254740993LL},
        {"4e3", 4000},
        {"9223372036854775808", std::unexpected(u"update.json: размер не по форме"_s)},
        {"1e30", std::unexpected(u"update.json: размер не по форме"_s)},
        {"12.5", std::unexpected(u"update.json: поле size не целое число"_s)},
        {"true", std::unexpected(u"update.json: поле size не целое число"_s)},
        {"null", std::unexpected(u"update.json: поле size не целое число"_s)},
    };
    for (const Case& c : cases) {
        const auto decoded = Updater::Manifest::decode(body(c.size));
        // The size stands in the signed text in decimal, so a rounded last digit would spoil the
        // signature check too.
        if (c.read && *c.read == 9007199254740993LL) {
            EXPECT_TRUE(decoded->message().contains("\n9007199254740993\n"));
        }
        if (c.read) {
            ASSERT_TRUE(decoded.has_value()) << c.size;
            EXPECT_EQ(decoded->size, *c.read) << c.size;
        } else {
            ASSERT_FALSE(decoded.has_value()) << c.size;
            EXPECT_EQ(decoded.error(), c.read.error()) << c.size;
        }
    }
}

TEST(UpdaterManifest, NewerComparesNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // `newer` says whether a is later than b. Groups compare as numbers, so 1.10 follows 1.9 and
    // 1.02 follows 1.1, and missing groups count as zero, which makes 1.2 and 1.2.0 equal. An
    // empty group is skipped: "1..5" reads as 1 and 5 and so beats 1.4. A sign is read as part of
    // the number, which puts "1.-1" below "1".
    const Case cases[] = {
        {"1.10", "1.9", true},
        {"1.2", "1.2.0", false},
        {"1.2.0.1", "1.2", true},
        {"2.0", "10.0", false},
        {"0.1", "0", true},
        {"1.2", "1.2", false},
        {"1.02", "1.1", true},
        {"1.x", "1", false},
        {"1..5", "1.4", true},
        {"0.0", "0", false},
        {"+2", "1.9", true},
        {"1.-1", "1", false},
        {"1.99999999999999999999", "1.0", false},  // too large for a number: counts as -1
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::newer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.newer)
            << c.a << " vs " << c.b;
}

TEST(UpdaterManifest, SumHashesTheWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f"_s);
    // Three full chunks and a tail of 17 bytes, so a sum that stopped after the first chunk or
    // dropped the short rest would differ.
    QByteArray bytes(3 * Updater::chunk + 17, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    writeFile(path, bytes);
    EXPECT_EQ(
        Updater::sum(path),
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // An empty file has a sum like any other, the SHA-256 of no bytes; only a file that cannot be
    // read gives none.
    writeFile(path, {});
    EXPECT_EQ(Updater::sum(path),
              u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
    EXPECT_FALSE(Updater::sum(dir.filePath(u"missing"_s)).has_value());
}

TEST_F(UpdaterTest, AnswersThatAreNoManifest) {
    struct Case {
        const char* name;
        Reply reply;
        std::optional<QString> text;
    };
    // A 404 and a portal's page end the check without a message, as though there were no update. A
    // 503 is reported, and so is a body of 70 KiB, even though its status is 200.
    const Case cases[] = {
        {"not published", Reply{404}, std::nullopt},
        {"a portal page", Reply{200, {{"Content-Type", "text/html"}}, "<html>hi</html>"},
         std::nullopt},
        {"busy", Reply{503, jsonType, "{}"}, u"update.json: ответ 503"_s},
        {"too large", Reply{200, jsonType, QByteArray(70 * 1024, ' ')},
         u"update.json: ответ 200"_s},
    };
    // One updater serves all the cases, because check() asks the server each time it is called,
    // without the waiting time of checkSoon().
    Updater updater(environment());
    for (const Case& c : cases) {
        manifestReply = c.reply;
        EXPECT_EQ(support::run(updater.check()), c.text) << c.name;
        EXPECT_EQ(updater.ready(), std::nullopt);
    }
}

TEST_F(UpdaterTest, ANewerVersionIsDownloadedCheckedAndReadyOnce) {
    publish(u"1.2.3"_s, bundleZip(u"1.2.3"_s));
    Updater updater(environment());
    int readies = 0;
    updater.onReady = [&] { ++readies; };
    EXPECT_EQ(support::run(updater.check()), std::nullopt);
    ASSERT_TRUE(updater.ready().has_value());
    EXPECT_EQ(updater.ready()->manifest, manifest);
    EXPECT_EQ(updater.ready()->app, updates() + u"/1.2.3/Vesk"_s);
    EXPECT_EQ(readies, 1);
    // The archive stays beside the unpacked folder, since later checks and apply() still need it,
    // and no .part file is left.
    EXPECT_EQ(entriesOf(updates()), (QStringList{u"1.2.3"_s, u"Vesk-1.2.3.zip"_s}));

    // The same version again is neither downloaded nor announced a second time.
    EXPECT_EQ(support::run(updater.check()), std::nullopt);
    EXPECT_EQ(readies, 1);
    EXPECT_EQ(requestsFor("/mac/Vesk-1.2.3.zip"), 1);

    // The unpacked bundle went away: unpacked again from the kept archive.
    QDir(updates() + u"/1.2.3"_s).removeRecursively();
    EXPECT_EQ(support::run(updater.check()), std::nullopt);
    EXPECT_TRUE(QFileInfo(updater.ready()->app).isDir());
    EXPECT_EQ(requestsFor("/mac/Vesk-1.2.3.zip"), 1);
    // Unpacking again counts as becoming ready again, so onReady is called once more, though
    // nothing was downloaded.
    EXPECT_EQ(readies, 2);

    // A failure later keeps what is ready; nothing newer clears it and the folder.
    manifestReply = Reply{503};
    EXPECT_EQ(support::run(updater.check()), u"update.json: ответ 503"_s);
    EXPECT_TRUE(updater.ready().has_value());
    Updater::Environment same = environment();
    // An updater that already runs 1.2.3, over the same update folder, finds the published version
    // no longer newer.
    same.current = u"1.2.3"_s;
    Updater installed(same);
    publish(u"1.2.3"_s, bundleZip(u"1.2.3"_s));
    EXPECT_EQ(support::run(installed.check()), std::nullopt);
    EXPECT_EQ(installed.ready(), std::nullopt);
    EXPECT_EQ(entriesOf(updates()), QStringList());
}

TEST_F(UpdaterTest, ArchivesThatFailTheirChecks) {
    struct Case {
        const char* name;
        QByteArray served;     // what the origin serves (null: nothing, 404)
        QByteArray signedFor;  // what the manifest was made for (empty: what is served)
        QString text;
        bool archiveKept;
    };
    // The manifest is made for `good` in the first three cases, so the fault lies in what is
    // served. In the others the archive matches its signed manifest and only its contents are
    // wrong.
    const QByteArray good = bundleZip(u"1.2.3"_s);
    QByteArray flipped = good;
    // One byte in the middle changes and the length stays, so the size cannot give it away and
    // only the sum can.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    // An archive whose sum does not match is not kept. One that matches stays on disk even when
    // its contents are refused.
    const Case cases[] = {
        {"no archive", QByteArray(), good, u"Vesk-1.2.3.zip: нет ответа"_s, false},
        {"wrong size", good + "x", good, u"Vesk-1.2.3.zip: сумма не сошлась"_s, false},
        {"same size, other bytes", flipped, good, u"Vesk-1.2.3.zip: сумма не сошлась"_s, false},
        {"climbing entry",
         bundleZip(u"1.2.3"_s, {{"../x", "boom"}}),
         {},
         u"архив не распаковался"_s,
         true},
        {"escaping link",
         bundleZip(u"1.2.3"_s, {{"Vesk/out", "../../../..", ZipEntry::Kind::link}}),
         {},
         u"архив не распаковался"_s,
         true},
        {"another top folder",
         zip({{"Other/vesk", "x", ZipEntry::Kind::file, 0755}}),
         {},
         u"архив не распаковался"_s,
         true},
        {"another version inside",
         bundleZip(u"1.2.2"_s),
         {},
         u"внутри архива не та версия"_s,
         true},
        {"another program inside",
         bundleZip(u"1.2.3"_s, {}, u"app.other"_s),
         {},
         u"внутри архива не та версия"_s,
         true},
        // Every program of the bundle, each a plain file.
        {"no web helper",
         bundleZip(u"1.2.3"_s, {}, u"app.quelt.mac"_s, {"vesk-web"}),
         {},
         u"в обновлении нет программы vesk-web"_s,
         true},
        {"no tunnel service",
         bundleZip(u"1.2.3"_s, {}, u"app.quelt.mac"_s, {"vesk-tunneld"}),
         {},
         u"в обновлении нет программы vesk-tunneld"_s,
         true},
        {"web helper as a link",
         bundleZip(u"1.2.3"_s, {{"Vesk/vesk-web", "vesk", ZipEntry::Kind::link}},
                   u"app.quelt.mac"_s, {"vesk-web"}),
         {},
         u"в обновлении нет программы vesk-web"_s,
         true},
        {"tunnel service as a folder",
         bundleZip(u"1.2.3"_s, {{"Vesk/vesk-tunneld/", {}, ZipEntry::Kind::folder, 0755}},
                   u"app.quelt.mac"_s, {"vesk-tunneld"}),
         {},
         u"в обновлении нет программы vesk-tunneld"_s,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one version and therefore one file name; an archive kept from the case
        // before would be taken instead of a new download.
        QDir(updates()).removeRecursively();
        publish(u"1.2.3"_s, c.signedFor.isEmpty() ? c.served : c.signedFor);
        // Comes after publish(), which would otherwise put the signed archive back. The null value
        // of the first case makes the server answer 404.
        archive = c.served;
        Updater updater(environment());
        EXPECT_EQ(support::run(updater.check()), c.text);
        EXPECT_EQ(updater.ready(), std::nullopt);
        EXPECT_EQ(QFile::exists(updates() + u"/Vesk-1.2.3.zip"_s), c.archiveKept);
        EXPECT_FALSE(QFile::exists(updates() + u"/Vesk-1.2.3.zip.part"_s));
        // The places above the update folder where the entry "../x" could have come out.
        EXPECT_FALSE(QFile::exists(dir.filePath(u"x"_s)));
        EXPECT_FALSE(QFile::exists(dir.filePath(u"opt/x"_s)));
    }
}

TEST_F(UpdaterTest, CleanKeepsOnlyTheNamedVersion) {
    // Names that begin with "1." become folders holding Vesk/f, the others plain files, as the
    // updater itself would leave them.
    for (const QString& name : {u"1.4"_s, u"Vesk-1.4.zip"_s, u"1.3"_s, u"Vesk-1.3.zip"_s,
                                u"Vesk-1.4.zip.part"_s, u".hidden"_s})
        writeFile(updates() + u"/"_s + name + (name.startsWith(u"1."_s) ? u"/Vesk/f"_s : u""_s),
                  "x");
    Updater updater(environment());
    // The unfinished download goes although it belongs to the version kept, and so does the hidden
    // file.
    updater.clean(u"1.4"_s);
    EXPECT_EQ(entriesOf(updates()), (QStringList{u"1.4"_s, u"Vesk-1.4.zip"_s}));
    // Without a version to keep, everything in the folder goes but the folder itself stays.
    updater.clean(std::nullopt);
    EXPECT_EQ(entriesOf(updates()), QStringList());
    EXPECT_TRUE(QFileInfo(updates()).isDir());
}

TEST_F(UpdaterTest, ApplySwapsTheBundleAndStartsTheNewProgram) {
    for (const bool connect : {true, false}) {
        SCOPED_TRACE(connect ? "before a connect" : "silently");
        // The first round has installed 1.2.3 here, so the old bundle is built afresh. Settings,
        // key and the quit count carry over, which is why two quits are expected after the loop.
        QDir(bundle()).removeRecursively();
        SetUp();
        launched.clear();
        publish(u"1.2.3"_s, bundleZip(u"1.2.3"_s));
        Updater updater(environment());
        ASSERT_EQ(support::run(updater.check()), std::nullopt);
        EXPECT_TRUE(support::run(updater.apply(connect)));
        // The new program is started from the installed place, not from the update folder.
        QStringList expected{bundle() + u"/vesk"_s, u"--updated"_s};
        if (connect) expected.append(u"--connect"_s);
        EXPECT_EQ(launched, expected);
        EXPECT_EQ(defaults->value(QString(Updater::appliedKey)), u"1.2.3"_s);
        QFile description(bundle() + u"/bundle.json"_s);
        ASSERT_TRUE(description.open(QIODevice::ReadOnly));
        EXPECT_TRUE(description.readAll().contains("1.2.3"));
    }
    EXPECT_EQ(quits, 2);
}

TEST_F(UpdaterTest, ApplyThatCannotStartTheNewProgramPutsTheOldBack) {
    publish(u"1.2.3"_s, bundleZip(u"1.2.3"_s));
    // The mark of an earlier update; a failed one must leave it at 1.1.
    defaults->setValue(QString(Updater::appliedKey), u"1.1"_s);
    Updater updater(environment());
    ASSERT_EQ(support::run(updater.check()), std::nullopt);
    // Set after the check, so the update is ready and only the launch fails.
    launchWorks = false;
    EXPECT_FALSE(support::run(updater.apply(true)));
    QFile old(bundle() + u"/vesk"_s);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_EQ(defaults->value(QString(Updater::appliedKey)), u"1.1"_s);
    // The running program must not quit when no new one has taken over.
    EXPECT_EQ(quits, 0);
    // The update remains on offer for another attempt.
    EXPECT_TRUE(updater.ready().has_value());
}

TEST_F(UpdaterTest, ApplyRefusesWhatItCannotInstall) {
    Updater idle(environment());
    EXPECT_FALSE(support::run(idle.apply(true))) << "nothing ready";
    EXPECT_TRUE(launched.isEmpty());

    publish(u"1.2.3"_s, bundleZip(u"1.2.3"_s));
    Updater::Environment unbundled = environment();
    // Without an installed bundle the check still downloads and gets ready; only installing is
    // refused.
    unbundled.bundle.reset();
    Updater fromBuild(unbundled);
    ASSERT_EQ(support::run(fromBuild.check()), std::nullopt);
    EXPECT_FALSE(support::run(fromBuild.apply(false))) << "not started from an installed bundle";

    Updater updater(environment());
    ASSERT_EQ(support::run(updater.check()), std::nullopt);
    // A program gone from the unpacked bundle since the check: the swap
    // would install a program that cannot open its windows or connect.
    const QString helper = updates() + u"/1.2.3/Vesk/vesk-web"_s;
    // Renamed and then put back, so that the next refusal is due to the archive alone.
    ASSERT_TRUE(QFile::rename(helper, helper + u".gone"_s));
    EXPECT_FALSE(support::run(updater.apply(false))) << "the web helper is gone";
    ASSERT_TRUE(QFile::rename(helper + u".gone"_s, helper));
    // The unpacked bundle is whole again at this point, yet apply() refuses: it does not rely on
    // the check made earlier and wants the archive still there.
    QFile::remove(updates() + u"/Vesk-1.2.3.zip"_s);
    EXPECT_FALSE(support::run(updater.apply(false))) << "the signed archive is gone";
    QDir(updates() + u"/1.2.3"_s).removeRecursively();
    EXPECT_FALSE(support::run(updater.apply(false))) << "the bundle is gone";
    // Not one of the refusals above may have reached the launcher, and the old program must be
    // untouched.
    EXPECT_TRUE(launched.isEmpty());
    QFile old(bundle() + u"/vesk"_s);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

TEST_F(UpdaterTest, CheckSoonWaitsHalfAnHourAfterTheLastCheck) {
    int asked = 0;
    Updater::Environment counted = environment();
    // Counts the requests and answers 404 at once, so each check is over without a message and no
    // server is involved. The counter is captured by reference and is declared before the updater
    // that uses it.
    counted.transport = [&](quelt::HttpTransport::Request,
                            quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
        ++asked;
        co_return quelt::HttpTransport::Answer{{}, 404, {}};
    };
    Updater updater(counted);
    updater.checkSoon();
    EXPECT_EQ(asked, 1) << "no check yet: at once";
    // 1799 seconds are one short of half an hour; the single second added next reaches 1800, which
    // is already enough.
    time->advance(1799);
    updater.checkSoon();
    EXPECT_EQ(asked, 1);
    time->advance(1);
    updater.checkSoon();
    EXPECT_EQ(asked, 2);
    // Turns the wall clock back a minute, so the last check seems to lie 60 seconds ahead; that
    // must not set off another one.
    time->setWall(time->now().addSecs(-60));
    updater.checkSoon();
    EXPECT_EQ(asked, 2) << "a last check in the future";
}

TEST_F(UpdaterTest, ACheckWhileOneRunsDoesNothing) {
    QTimer gate;
    gate.setSingleShot(true);
    // An hour, far longer than the test runs: the timer only holds the transport back until the
    // test restarts it.
    gate.start(3'600'000);
    int asked = 0;
    Updater::Environment held = environment();
    held.transport = [&](quelt::HttpTransport::Request,
                         quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
        ++asked;
        // Awaiting a QTimer resumes at its next timeout, so the check stays open in the middle of
        // its request.
        co_await gate;
        co_return quelt::HttpTransport::Answer{{}, 503, {}};
    };
    Updater updater(held);
    // A QCoro task runs at once up to its first real wait, so the request has been counted before
    // this call returns.
    auto first = updater.check();
    const auto started = updater.lastCheck();
    // Moves the clock so that a second check which wrote its own start time would show in
    // lastCheck().
    time->advance(5);
    EXPECT_EQ(support::run(updater.check()), std::nullopt);
    EXPECT_EQ(updater.lastCheck(), started);
    EXPECT_EQ(asked, 1);
    // Restarting the timer with zero lets it fire in the next round of the event loop and releases
    // the first check.
    gate.start(0);
    // The held check still ends with its own answer; the call in between neither cancelled it nor
    // took its result.
    EXPECT_EQ(support::run(std::move(first)), u"update.json: ответ 503"_s);
}
