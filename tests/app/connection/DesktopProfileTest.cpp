/*
 * Tests the store that keeps a connection setup: the link or pasted keys in the keychain, the
 * profile in the settings and the configuration in a file. The fixture holds what outlives a store
 * (temporary folder, secret cache, virtual clock, scripted service), so a second make() stands for
 * a new start over the same data. The usual test adds a setup, changes the clock, a file or the
 * service's answers, then looks both through the store and behind it. Keychain changes are queued,
 * so a direct look at the keychain has to come after waitForWrites(). The last two tests bring a
 * scripted keychain that can be locked or refuse a store.
 */
#include "connection/DesktopProfile.h"

#include "BuildSettings.h"
#include "TestSupport.h"

#include "base/JsonSettings.h"
#include "base/RefDate.h"
#include "base/VirtualTime.h"
#include "store/ScriptedSecretBackend.h"
#include "store/SecretServiceBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <QCoro/QCoroTimer>

#include <sys/stat.h>

using namespace vesk;
using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// Equals the xray object inside the document below. Tests compare config() with it as text, so the
// two have to change together.
const QByteArray configText = R"({"log":{"loglevel":"warning"}})";
const QByteArray document = R"({"ok":true,"state":"active","title":"Дом","refresh_h":12,)"
                            R"("xray":{"log":{"loglevel":"warning"}}})";

// The host comes from the build's own list, which must not be empty, so the store takes the link
// as one of the service. A different token gives a different link on the same host.
QString serviceLink(const QString& token = u"Tok3n_abc"_s) {
    return u"https://"_s + BuildSettings::clipboardHosts().first() + u"/sub/"_s + token;
}
// A well-formed https link on a host outside the service: add() accepts it, remember() ignores it
// and it has no cabinet address.
const QString foreignLink = u"https://provider.test/s/abc"_s;
// Two keys, one to a line, with the name after the #. The keychain is compared with the text() of
// the parsed keys, not with this string.
const QString keysText = u"vless://u@a.test:443?type=ws#Первый\ntrojan://p@b.test:2#Второй"_s;

// Returns -1 when stat fails, which equals no mode. The mask drops the file type bits: a regular
// file with st_mode 0100600 gives 0600.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

// Ends a pause at once, whatever its length, so retries cost neither real nor virtual time. The
// result is false if the token was already cancelled.
class NoPause final : public Sleeper {
public:
    QCoro::Task<bool> sleep(double, CancelToken cancel) override {
        co_return !cancel.isCancelled();
    }
};

// The service as the store's fetches see it: every request gets the next
// scripted answer (the profile document once the script is used up), and a
// closed gate holds requests until it opens.
struct FakeService {
    QList<HttpTransport::Result> script;
    // Counts every request sent, a repeated attempt included, so tests compare its size before and
    // after a step.
    QList<QUrl> asked;
    QTimer gate;
    bool held = false;

    // The returned function points back at this object, so the service has to outlive every store
    // that was given it.
    HttpTransport::Send send() {
        return [this](HttpTransport::Request request,
                      CancelToken) -> QCoro::Task<HttpTransport::Result> {
            asked.append(request.request.url());
            // The answer is picked before the wait at the gate. Answers therefore follow the order
            // in which requests were made, and a script changed while one is held does not affect
            // it.
            HttpTransport::Result result =
                script.isEmpty() ? HttpTransport::Answer{document, 200, {}} : script.takeFirst();
            if (held) co_await gate;
            co_return result;
        };
    }
    // An hour, far beyond the length of a test. The timer has to be running, since co_await on a
    // stopped timer does not wait.
    void hold() {
        held = true;
        gate.setSingleShot(true);
        gate.start(3'600'000);
    }
    // Restarting with 0 makes the timer fire on a later turn of the event loop, not inside this
    // call. A held request thus goes on when the test next runs the loop, and new requests no
    // longer wait.
    void open() {
        held = false;
        gate.start(0);
    }
};

class DesktopProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A keychain service of this program's own in the session's real
        // Secret Service: tests run side by side and never see the user's
        // items.
        SecretBox::setBackend(keychain);
        // Not finding the item is the good answer here: it shows that the service replied and is
        // unlocked. Any other status stops the test before its body.
        ASSERT_EQ(keychain->fetch(u"probe"_s).status, SecretBox::itemNotFound)
            << "the tests need an unlocked Secret Service (tools/test-session.sh starts one)";
    }
    void TearDown() override {
        // The cache is null if SetUp stopped early. Queued writes must land before the erase, or a
        // late one would put the link back for the next test, which uses the same keychain
        // service.
        if (cache) cache->waitForWrites();
        keychain->erase(QString(DesktopProfile::linkAccount));
        SecretBox::setBackend(nullptr);
    }

    DesktopProfile::Environment environment(const QString& build = u"7"_s) {
        // Made on first use, after SetUp has set the backend, and then shared by the stores of the
        // test.
        if (!cache) cache = std::make_unique<SecretCache>();
        // The settings file lies outside the data folder, so a test can remove or block that
        // folder and still read the stored values.
        return DesktopProfile::Environment{
            .defaults =
                std::shared_ptr<QSettings>(JsonSettings::open(dir.filePath(u"defaults.json"_s))),
            .folder = dir.filePath(u"data/app.quelt.mac"_s),
            .appVersion = u"1.0.0"_s,
            .build = build,
            .secrets = cache.get(),
            .clock = time,
            .transport = service.send(),
            .sleeper = std::make_shared<NoPause>(),
            .roads = std::nullopt,
            .installID =
                [] { return std::optional<QString>(u"0123456789abcdef0123456789abcdef"_s); },
        };
    }

    std::unique_ptr<DesktopProfile> make(const QString& build = u"7"_s) {
        auto store = std::make_unique<DesktopProfile>(environment(build));
        // Set after construction, so anything the constructor does is not counted. All stores of a
        // test add to the same counter.
        store->onChange = [this] { ++changes; };
        return store;
    }

    // What the keychain itself holds, once the queued changes are done.
    std::optional<QString> keychainLink() {
        cache->waitForWrites();
        // Asks the backend and not the cache, which may know a link that was never written. An
        // absent item gives nullopt.
        const auto item = keychain->fetch(QString(DesktopProfile::linkAccount));
        if (!item.data) return std::nullopt;
        return QString::fromUtf8(*item.data);
    }
    // Opens the settings anew, so the answer is what was saved and not what a store remembers. A
    // missing key gives an invalid QVariant.
    QVariant stored(QLatin1StringView key) {
        return JsonSettings::open(dir.filePath(u"defaults.json"_s))->value(QString(key));
    }
    // Writes behind the store's back. A living store sees a pin put this way at its next pinned(),
    // while the tests make a new store to read a changed profile or refresh time.
    void put(QLatin1StringView key, const QVariant& value) {
        auto settings = JsonSettings::open(dir.filePath(u"defaults.json"_s));
        settings->setValue(QString(key), value);
        settings->sync();
    }

    // One connection to the Secret Service for the whole test program: the
    // library behind it keeps its connection on the thread that opened it.
    static std::shared_ptr<SecretServiceBackend> sessionKeychain() {
        // The random part is made once per run, so parallel runs do not share items, but the tests
        // within one run do. That is why TearDown erases the link.
        static const auto backend = std::make_shared<SecretServiceBackend>(
            u"app.quelt.mobile.tests."_s + QUuid::createUuid().toString(QUuid::Id128));
        return backend;
    }

    QTemporaryDir dir;
    std::shared_ptr<SecretServiceBackend> keychain = sessionKeychain();
    // Null until environment() is first called. Putting a new one here makes the next store depend
    // on what the keychain holds.
    std::unique_ptr<SecretCache> cache;
    // Moves by advance() alone, because NoPause does not touch it, so ages in these tests are
    // exact to the second.
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
    FakeService service;
    // Tests set it back to 0 after preparing a setup, since a successful add() has already counted
    // one.
    int changes = 0;
};

}  // namespace

TEST_F(DesktopProfileTest, NothingStoredMeansNothingToDo) {
    auto store = make();
    EXPECT_FALSE(store->isStale());
    // nullopt is also what a successful refresh returns, so the empty list of requests below is
    // what shows that nothing was sent.
    EXPECT_EQ(test::run(store->refresh()), std::nullopt);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(service.asked.isEmpty());
    EXPECT_EQ(store->cabinetURL(), std::nullopt);
    EXPECT_FALSE(store->isCurrent(serviceLink()));
    EXPECT_EQ(store->config(), std::nullopt);
    EXPECT_EQ(store->pinned(), std::nullopt);
}

TEST_F(DesktopProfileTest, AddedLinkIsStoredInItsThreePlacesAndReadBack) {
    // A pin left from an earlier setup, which the add has to clear.
    put(DesktopProfile::pinnedKey, u"e-old"_s);
    auto store = make();
    // The blanks and the newline around the link must be gone both from the address asked and from
    // the keychain.
    const auto added = test::run(store->add(u"  "_s + serviceLink() + u"\n"_s));
    ASSERT_TRUE(added.has_value()) << added.error().errorDescription().toStdString();
    // Three places are written, but the owner is told once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service.asked, QList<QUrl>{QUrl(serviceLink())});

    EXPECT_EQ(keychainLink(), serviceLink());
    EXPECT_EQ(store->config(), QString::fromUtf8(configText));
    EXPECT_EQ(modeOf(store->configPath()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(store->configPath()).absolutePath()), 0700);
    ASSERT_TRUE(store->profile().has_value());
    EXPECT_EQ(store->profile()->title, u"Дом"_s);
    // The fetched document did carry a configuration. It lives in its file and is not kept a
    // second time in the profile.
    EXPECT_EQ(store->profile()->xrayConfig, std::nullopt);
    EXPECT_EQ(store->refreshedAt(), time->now());
    // A cleared pin is saved as an empty string and not removed; pinned() reads that as none.
    EXPECT_EQ(stored(DesktopProfile::pinnedKey), u""_s);
    EXPECT_EQ(stored(DesktopProfile::refreshedBuildKey), u"7"_s);
    // Saved as seconds since 1970, so the clock's value has to be converted before comparing.
    EXPECT_EQ(stored(DesktopProfile::refreshedAtKey).toDouble(), RefDate::to1970(time->now()));
    EXPECT_FALSE(store->isStale());
    EXPECT_TRUE(store->isCurrent(serviceLink()));
    // Same host, other token: a match on the host is not enough.
    EXPECT_FALSE(store->isCurrent(serviceLink(u"other"_s)));

    // A new start, with a cache filled from the keychain alone.
    cache->waitForWrites();
    cache = std::make_unique<SecretCache>();
    auto again = make();
    EXPECT_EQ(again->profile(), store->profile());
    EXPECT_EQ(again->refreshedAt(), store->refreshedAt());
    EXPECT_EQ(again->config(), QString::fromUtf8(configText));
    EXPECT_TRUE(again->isCurrent(serviceLink()));
    EXPECT_FALSE(again->isStale());
}

TEST_F(DesktopProfileTest, StalenessByAgeBuildAndKind) {
    struct Case {
        const char* name;
        double age;  // seconds since the store
        QString build;
        bool keys;
        bool stale;
    };
    // The limit is twelve hours, 12 * 3600 = 43200 s, and is itself still fresh; 43201 is stale. A
    // changed build makes a setup stale at age 0. The keys case has both reasons at once, over 115
    // days and another build, and still stays fresh.
    const Case cases[] = {
        {"just stored", 0, u"7"_s, false, false},
        {"exactly twelve hours", 43200, u"7"_s, false, false},
        {"a second past twelve hours", 43201, u"7"_s, false, true},
        {"another build", 0, u"8"_s, false, true},
        {"keys never go stale", 10'000'000, u"8"_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The writer is gone before the reader is made, so the reader judges by stored values,
            // possibly under another build.
            auto writer = make();
            const auto added = test::run(writer->add(c.keys ? keysText : serviceLink()));
            ASSERT_TRUE(added.has_value());
        }
        // The clock runs on from case to case; the age counts from the add just made.
        time->advance(c.age);
        auto reader = make(c.build);
        EXPECT_EQ(reader->isStale(), c.stale);
        if (c.keys) {
            // Earlier cases have left their requests in the list, so the check is for no growth,
            // not for emptiness.
            const qsizetype asked = service.asked.size();
            EXPECT_EQ(test::run(reader->refresh()), std::nullopt);
            EXPECT_EQ(service.asked.size(), asked) << "a setup of pasted keys is never fetched";
        }
        // Without this the next case would start from the setup of this one.
        reader->forget();
    }
}

TEST_F(DesktopProfileTest, StoredValuesThatDoNotReadLeaveTheStoreStale) {
    {
        auto writer = make();
        ASSERT_TRUE(test::run(writer->add(serviceLink())).has_value());
    }
    auto settings = JsonSettings::open(dir.filePath(u"defaults.json"_s));
    settings->remove(QString(DesktopProfile::refreshedBuildKey));
    settings->sync();
    EXPECT_TRUE(make()->isStale()) << "no build noted";

    put(DesktopProfile::refreshedBuildKey, u"7"_s);
    // A zero time reads as no refresh noted, not as a moment in 1970.
    put(DesktopProfile::refreshedAtKey, 0.0);
    auto zero = make();
    EXPECT_EQ(zero->refreshedAt(), std::nullopt);
    EXPECT_TRUE(zero->isStale());

    // Time and build are good again, so the profile is the one thing left that can make the store
    // stale.
    put(DesktopProfile::refreshedAtKey, RefDate::to1970(time->now()));
    put(DesktopProfile::profileKey, QByteArray(R"({"title":1})"));
    auto unreadable = make();
    EXPECT_EQ(unreadable->profile(), std::nullopt);
    EXPECT_TRUE(unreadable->isStale());
}

TEST_F(DesktopProfileTest, ConfigFileReadsAsAbsentWhenEmptyAndGoesWithAProfileWithoutOne) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    QFile file(store->configPath());
    // Opening with Truncate and closing at once leaves a file of no bytes, which must read like a
    // missing one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    EXPECT_EQ(store->config(), std::nullopt);
    EXPECT_EQ(make()->config(), std::nullopt);

    // A valid profile without xray. The old configuration file must go, or the new profile would
    // run with the settings of the previous one.
    service.script = {
        HttpTransport::Answer{R"({"ok":true,"state":"active","title":"Без"})", 200, {}}};
    time->advance(43201);
    EXPECT_EQ(test::run(store->refresh()), std::nullopt);
    EXPECT_FALSE(QFile::exists(store->configPath()));
    EXPECT_EQ(store->profile()->title, u"Без"_s);
}

// The configuration is read from its file at every access: a file changed by
// hand, removed or emptied is what the very next access gives, with no new
// store and no store change in between. Asking again while the file is the
// same parses nothing again.
TEST_F(DesktopProfileTest, TheConfigurationIsReadFromItsFileAtEveryAccess) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    ASSERT_TRUE(store->document().has_value());
    // The counter belongs to the class and not to this store, so its change is checked and not its
    // value. It is read after the first document(), which may have to parse.
    const quint64 before = CoreDocument::parses();
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_EQ(store->config(), QString::fromUtf8(configText));
        ASSERT_TRUE(store->document().has_value());
        EXPECT_EQ(store->document()->write(), QString::fromUtf8(configText));
    }
    EXPECT_EQ(CoreDocument::parses(), before);

    // An ASSERT in a lambda leaves just the lambda, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    const auto writeByHand = [&](const QByteArray& bytes) {
        QFile file(store->configPath());
        // ReadWrite does not empty the file on opening, so its time can be read first and the same
        // file is then edited in place.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        ASSERT_TRUE(file.resize(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
        // The edit keeps the file's time: only its bytes tell.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // The same length, the same time, in place: another configuration.
    const QByteArray edited = R"({"log":{"loglevel":"warnin!"}})";
    // Guards the case itself: "warnin!" has seven characters like "warning", so a comparison of
    // sizes could not notice the edit.
    ASSERT_EQ(edited.size(), configText.size());
    ASSERT_NO_FATAL_FAILURE(writeByHand(edited));
    EXPECT_EQ(store->config(), QString::fromUtf8(edited));
    EXPECT_EQ(store->document()->root().value(u"log"),
              (QJsonObject{{u"loglevel"_s, u"warnin!"_s}}));

    // A text that is no JSON object is still the configuration, without a
    // document.
    ASSERT_NO_FATAL_FAILURE(writeByHand("[1]"));
    EXPECT_EQ(store->config(), u"[1]"_s);
    EXPECT_FALSE(store->document().has_value());
    // Not UTF-8, empty, removed: none.
    ASSERT_NO_FATAL_FAILURE(writeByHand("{\"a\":\"\xff\"}"));
    // The byte 0xff cannot occur in UTF-8, so there is no text to give.
    EXPECT_EQ(store->config(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(writeByHand(""));
    EXPECT_EQ(store->config(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(writeByHand(configText));
    // An access that found nothing is not remembered: the file counts again as soon as it has
    // text.
    EXPECT_EQ(store->config(), QString::fromUtf8(configText));
    ASSERT_TRUE(QFile::remove(store->configPath()));
    EXPECT_EQ(store->config(), std::nullopt);
    EXPECT_FALSE(store->document().has_value());

    // What the store writes is read the same way.
    service.script = {HttpTransport::Answer{
        R"({"ok":true,"state":"active","title":"Дом","xray":{"log":{"loglevel":"error"}}})",
        200,
        {}}};
    time->advance(43201);
    // The file was removed just above, so the refresh has to create it again.
    EXPECT_EQ(test::run(store->refresh()), std::nullopt);
    const QString refreshed = u"{\"log\":{\"loglevel\":\"error\"}}"_s;
    EXPECT_EQ(store->config(), refreshed);
    EXPECT_EQ(store->document()->root().value(u"log"), (QJsonObject{{u"loglevel"_s, u"error"_s}}));
    EXPECT_EQ(make()->config(), refreshed);

    store->forget();
    EXPECT_EQ(store->config(), std::nullopt);
    EXPECT_FALSE(store->document().has_value());
}

TEST_F(DesktopProfileTest, RefreshReportsFailuresAndKeepsTheSetup) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    const auto before = store->profile();
    // The add above has counted one change; from here only the refreshes count.
    changes = 0;

    struct Case {
        HttpTransport::Result answer;
        QString text;
    };
    // The first two texts are the program's own. The third comes from the msg of the answer and is
    // shown as it is, even with status 403.
    const Case cases[] = {
        {HttpTransport::Answer{{}, 500, {}}, u"Сервер ответил ошибкой 500. Попробуй позже."_s},
        {std::unexpected(HttpTransport::Failure::failed()),
         u"Не получилось связаться с сервером. Проверь интернет и попробуй ещё раз."_s},
        {HttpTransport::Answer{R"({"ok":false,"msg":"Подписка закончилась"})", 403, {}},
         u"Подписка закончилась"_s},
    };
    for (const Case& c : cases) {
        // Three copies, in case the request is tried again: with an empty script a further attempt
        // would get the good document and the refresh would succeed. What is left over is cleared
        // below.
        service.script = {c.answer, c.answer, c.answer};
        // No time has passed since the add, so refresh() asks the service even when the setup is
        // not stale.
        EXPECT_EQ(test::run(store->refresh()), c.text);
        EXPECT_EQ(store->profile(), before);
        EXPECT_EQ(store->config(), QString::fromUtf8(configText));
        EXPECT_FALSE(store->isRefreshing());
        service.script.clear();
    }
    // Three cases with two calls each, start and end, make 6; repeated attempts add none.
    EXPECT_EQ(changes, 6) << "each refresh tells when it starts and when it ends";
}

TEST_F(DesktopProfileTest, ASecondRefreshWhileOneRunsDoesNothing) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    service.hold();
    // The task runs at once up to the closed gate, so the store is already refreshing when this
    // line is done.
    auto first = store->refresh();
    EXPECT_TRUE(store->isRefreshing());
    // Returns while the gate is shut, so it cannot be waiting for an answer of its own.
    EXPECT_EQ(test::run(store->refresh()), std::nullopt);
    // One request from the add and one from the first refresh.
    EXPECT_EQ(service.asked.size(), 2);
    service.open();
    EXPECT_EQ(test::run(std::move(first)), std::nullopt);
    EXPECT_FALSE(store->isRefreshing());
}

TEST_F(DesktopProfileTest, ARefreshThatEndsAfterTheSetupChangedStoresNothing) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced by add" : "forgotten");
        auto store = make();
        ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
        time->advance(43201);

        service.script = {HttpTransport::Answer{
            R"({"ok":true,"state":"active","title":"Старая","xray":{}})", 200, {}}};
        service.hold();
        // The old answer is already taken from the script here and waits at the gate while the
        // setup changes.
        auto refreshing = store->refresh();
        // Pasted keys need no request, so this add can finish with the gate still closed.
        if (replace)
            ASSERT_TRUE(test::run(store->add(keysText)).has_value());
        else
            store->forget();
        service.open();
        // The outdated refresh ends without an error for the user; its answer is simply dropped.
        EXPECT_EQ(test::run(std::move(refreshing)), std::nullopt);
        EXPECT_FALSE(store->isRefreshing());
        if (replace) {
            ASSERT_TRUE(store->profile().has_value());
            EXPECT_EQ(store->profile()->title, DesktopProfile::keysTitle());
            EXPECT_EQ(keychainLink(), ShareKeys::fromParsing(keysText)->text());
            // The late answer had an empty xray object, so "{}" here would mean that it had
            // overwritten the new configuration.
            EXPECT_NE(store->config(), u"{}"_s);
        } else {
            EXPECT_EQ(store->profile(), std::nullopt);
            EXPECT_FALSE(QFile::exists(store->configPath()));
            EXPECT_EQ(keychainLink(), std::nullopt);
            EXPECT_FALSE(stored(DesktopProfile::profileKey).isValid());
        }
        store->forget();
    }
}

TEST_F(DesktopProfileTest, AFailingAddKeepsThePreviousLinkAndPin) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    // Put after the add, because a successful add clears the pin.
    put(DesktopProfile::pinnedKey, u"e-7"_s);
    // The data folder cannot be made: a file stands in its place.
    QDir(QFileInfo(store->configPath()).absolutePath()).removeRecursively();
    {
        QFile blocker(QFileInfo(store->configPath()).absolutePath());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const auto before = store->profile();
    changes = 0;

    // The service answers this link with a good document, so what fails is the writing of the
    // file. The link and pin must not have been replaced by then.
    const auto byLink = test::run(store->add(serviceLink(u"second"_s)));
    ASSERT_FALSE(byLink.has_value());
    ASSERT_NE(byLink.error().fileFailure(), nullptr);
    EXPECT_EQ(keychainLink(), serviceLink());
    EXPECT_TRUE(store->isCurrent(serviceLink()));
    EXPECT_EQ(store->pinned(), u"e-7"_s);
    EXPECT_EQ(store->profile(), before);
    EXPECT_EQ(changes, 0);

    const auto byKeys = test::run(store->add(keysText));
    ASSERT_FALSE(byKeys.has_value());
    // The same blocked folder, but pasted keys report it as a linkFailure where the link gave a
    // fileFailure.
    EXPECT_NE(byKeys.error().linkFailure(), nullptr);
    EXPECT_EQ(keychainLink(), serviceLink());
    EXPECT_EQ(store->pinned(), u"e-7"_s);
}

TEST_F(DesktopProfileTest, AddFailuresLeaveTheSetupUntouched) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    const auto before = store->profile();
    changes = 0;

    struct Case {
        QString text;
        HttpTransport::Result answer;
        QString description;
    };
    // The first two texts are refused for their own form; the third is a good link that the
    // service fails to answer.
    const Case cases[] = {
        {u"просто слова"_s, HttpTransport::Answer{}, u"Это не похоже на ссылку с настройкой."_s},
        {u"http://provider.test/sub"_s, HttpTransport::Answer{},
         u"Ссылка должна начинаться с https."_s},
        {serviceLink(u"x"_s), HttpTransport::Answer{{}, 500, {}},
         u"Сервер ответил ошибкой 500. Попробуй позже."_s},
    };
    for (const Case& c : cases) {
        service.script = {c.answer, c.answer, c.answer};
        const auto added = test::run(store->add(c.text));
        ASSERT_FALSE(added.has_value());
        EXPECT_EQ(added.error().errorDescription(), c.description);
        EXPECT_EQ(keychainLink(), serviceLink());
        EXPECT_EQ(store->profile(), before);
        service.script.clear();
    }
    // Unlike refresh(), an add that fails tells the owner nothing.
    EXPECT_EQ(changes, 0);
}

TEST_F(DesktopProfileTest, PastedKeysMakeASetupOfTheirOwn) {
    put(DesktopProfile::pinnedKey, u"k-1"_s);
    auto store = make();
    const auto added = test::run(store->add(keysText));
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(service.asked.isEmpty());
    EXPECT_EQ(store->profile()->title, u"Моя настройка"_s);
    ASSERT_TRUE(store->profile()->foreign.has_value());
    EXPECT_EQ(store->profile()->foreign->kind, ServerProfile::Foreign::Kind::keys);
    // The keys take the place of the link, under the same keychain account.
    EXPECT_EQ(keychainLink(), ShareKeys::fromParsing(keysText)->text());
    EXPECT_EQ(store->pinned(), std::nullopt);
    // No request was made, so this configuration was built from the keys themselves.
    EXPECT_TRUE(store->config().has_value());
    EXPECT_FALSE(store->isStale());
    EXPECT_EQ(store->cabinetURL(), std::nullopt);
}

TEST_F(DesktopProfileTest, RememberTakesOnlyANewLinkOfTheService) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    put(DesktopProfile::pinnedKey, u"e-2"_s);
    changes = 0;
    // A link of another host, the link already held and a text that is no link: none may drop the
    // setup or the pin.
    for (const QString& text : {foreignLink, serviceLink(), u"не ссылка"_s}) {
        store->remember(text);
        EXPECT_EQ(changes, 0) << text.toStdString();
        EXPECT_TRUE(store->profile().has_value());
    }
    EXPECT_EQ(store->pinned(), u"e-2"_s);

    // A new link of the service replaces the old one without fetching its profile, so the previous
    // profile, configuration and pin must go.
    store->remember(serviceLink(u"fresh"_s));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->profile(), std::nullopt);
    EXPECT_EQ(store->config(), std::nullopt);
    EXPECT_EQ(store->pinned(), std::nullopt);
    // A link without a profile is stale, which tells the owner to refresh. After forget() there is
    // no link, and the store is not stale.
    EXPECT_TRUE(store->isStale());
    EXPECT_TRUE(store->isCurrent(serviceLink(u"fresh"_s)));
    EXPECT_EQ(keychainLink(), serviceLink(u"fresh"_s));
}

TEST_F(DesktopProfileTest, CabinetAddressComesFromTheServiceLinkOnly) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink(u"Tok3n_abc"_s))).has_value());
    // The token moves from one path to the other: /sub/Tok3n_abc becomes /lk/Tok3n_abc on the same
    // host.
    EXPECT_EQ(store->cabinetURL(),
              QUrl(u"https://"_s + BuildSettings::clipboardHosts().first() + u"/lk/Tok3n_abc"_s));

    // This link answers with plain share keys and not with the service's JSON; the add accepts
    // that too.
    service.script = {HttpTransport::Answer{keysText.toUtf8(), 200, {}}};
    ASSERT_TRUE(test::run(store->add(foreignLink)).has_value());
    EXPECT_EQ(store->cabinetURL(), std::nullopt);
}

TEST_F(DesktopProfileTest, ForgetLeavesNothingBehind) {
    auto store = make();
    ASSERT_TRUE(test::run(store->add(serviceLink())).has_value());
    put(DesktopProfile::pinnedKey, u"e-1"_s);
    changes = 0;
    store->forget();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(keychainLink(), std::nullopt);
    EXPECT_FALSE(QFile::exists(store->configPath()));
    // These keys are removed altogether, while the pin stays as an empty string.
    for (auto key : {DesktopProfile::profileKey, DesktopProfile::refreshedAtKey,
                     DesktopProfile::refreshedBuildKey})
        EXPECT_FALSE(stored(key).isValid()) << QString(key).toStdString();
    EXPECT_EQ(stored(DesktopProfile::pinnedKey), u""_s);
    EXPECT_EQ(store->profile(), std::nullopt);
    EXPECT_EQ(store->refreshedAt(), std::nullopt);
    EXPECT_FALSE(store->isStale());
}

// A keychain that cannot be read at start is asked again later; the store
// tells its owner when the link arrives.
TEST(DesktopProfileLockedKeychain, ALinkThatArrivesLaterIsAChange) {
    auto keychain = std::make_shared<ScriptedSecretBackend>();
    SecretBox::setBackend(keychain);
    // The account is spelled out here, so a changed linkAccount would make this test fail.
    keychain->put(u"subscription-link"_s, serviceLink().toUtf8());
    keychain->setLocked(SecretBox::interactionNotAllowed);
    QTemporaryDir dir;
    SecretCache cache;
    DesktopProfile store(DesktopProfile::Environment{
        .defaults = std::shared_ptr<QSettings>(JsonSettings::open(dir.filePath(u"d.json"_s))),
        .folder = dir.filePath(u"data"_s),
        .appVersion = u"1"_s,
        .build = u"1"_s,
        .secrets = &cache,
        .clock = std::make_shared<VirtualTime>(),
        .transport = {},
        .sleeper = std::make_shared<NoPause>(),
        .roads = std::nullopt,
        .installID = {},
    });
    int changes = 0;
    store.onChange = [&] { ++changes; };
    EXPECT_FALSE(store.isStale()) << "nothing known yet";
    // The wait lets the queued keychain work end; processEvents() then delivers what was posted to
    // this thread.
    cache.waitForWrites();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0) << "a locked keychain tells nothing";

    keychain->setLocked(SecretBox::success);
    // The call still answers from what is known, so it is false once more although the keychain is
    // open now.
    EXPECT_FALSE(store.isStale()) << "this read starts another one";
    cache.waitForWrites();
    QCoreApplication::processEvents();
    // The link is known now and has no profile, hence stale.
    EXPECT_TRUE(store.isStale());
    EXPECT_TRUE(store.isCurrent(serviceLink()));
    EXPECT_EQ(changes, 1);
    SecretBox::setBackend(nullptr);
}

// A keychain that does not store the link is told to the user in words, never
// as the keychain's status number; the setup stays as it was.
TEST(DesktopProfileKeychainFailure, TheUserReadsASentenceNotAStatus) {
    const struct {
        SecretBox::Status status;
        QString words;
    } cases[] = {
        {SecretBox::interactionNotAllowed,
         u"Ссылка не сохранилась: хранилище паролей закрыто или не запущено. Открой его и "
         u"попробуй ещё раз."_s},
        {SecretBox::ioError,
         u"Ссылка не сохранилась: хранилище паролей не ответило. Попробуй ещё раз."_s},
        // No Secret Service at all: trying again cannot help.
        {SecretBox::notAvailable,
         u"Ссылка не сохранилась: в системе нет хранилища паролей (службы Secret Service, "
         u"например gnome-keyring). Установи или запусти его, и ссылка сохранится."_s},
    };
    for (const auto& c : cases) {
        auto keychain = std::make_shared<ScriptedSecretBackend>();
        SecretBox::setBackend(keychain);
        // One refusal, for the next store alone; a second attempt would get through, and the fetch
        // at the end would find the link.
        keychain->failNextStores({c.status});
        QTemporaryDir dir;
        SecretCache cache;
        FakeService service;
        DesktopProfile store(DesktopProfile::Environment{
            .defaults = std::shared_ptr<QSettings>(JsonSettings::open(dir.filePath(u"d.json"_s))),
            .folder = dir.filePath(u"data"_s),
            .appVersion = u"1"_s,
            .build = u"1"_s,
            .secrets = &cache,
            .clock = std::make_shared<VirtualTime>(),
            .transport = service.send(),
            .sleeper = std::make_shared<NoPause>(),
            .roads = std::nullopt,
            .installID = {},
        });
        const auto added = test::run(store.add(serviceLink()));
        ASSERT_FALSE(added.has_value()) << c.status;
        ASSERT_NE(added.error().keychainFailure(), nullptr);
        EXPECT_EQ(added.error().errorDescription(), c.words);
        // The service did answer with a good profile, but without a stored link it must not be
        // kept.
        EXPECT_EQ(store.profile(), std::nullopt);
        cache.waitForWrites();
        EXPECT_EQ(keychain->fetch(u"subscription-link"_s).status, SecretBox::itemNotFound);
        SecretBox::setBackend(nullptr);
    }
}
