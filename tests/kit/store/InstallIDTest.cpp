/*
 * Checks how one install identifier is settled from two places, the keychain and a copy beside it,
 * and what is logged on the way. A Resolver asks the keychain first, falls back to the copy, and
 * otherwise makes a new identifier, except while the keychain is locked, when it gives nothing. It
 * keeps a settled answer, so a new Resolver plays the part of a new process. Most tests give it
 * FakeStore and a virtual clock; the InstallIDSystem tests run the program's own store over a
 * scripted keychain and a temporary app group.
 */
#include "store/InstallID.h"

#include "base/JsonSettings.h"
#include "base/VirtualTime.h"
#include "store/AppGroup.h"
#include "store/ScriptedSecretBackend.h"
#include "store/SharedBox.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <thread>
#include <vector>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// A store in memory: the keychain answers with `status` (its item is read
// only when the status is success), writes answer the queued statuses first.
struct FakeStore {
    // Guards the fields inside the callbacks, which the racing test calls from several threads.
    // The tests themselves read the fields without it, so they may do so only when no other thread
    // is running.
    QMutex mutex;
    std::optional<QString> item;
    SecretBox::Status status = SecretBox::itemNotFound;
    // Taken from the front, one for each write. A queued answer leaves the item untouched; once
    // the list is empty, writes succeed.
    QList<SecretBox::Status> writeAnswers;
    std::optional<QString> copy;
    QList<QStringList> logs;
    // Holds every identifier a write was tried with, including those the keychain refused.
    QStringList written;
    int lookups = 0;

    // The callbacks capture this, so the FakeStore has to outlive any Resolver built from it; the
    // tests declare it first.
    InstallID::Store store() {
        return InstallID::Store{
            .lookup =
                [this] {
                    QMutexLocker l(&mutex);
                    ++lookups;
                    // Lets other threads run in the middle of a lookup, which makes overlapping
                    // calls more likely in the racing test.
                    QThread::yieldCurrentThread();
                    return InstallID::Store::Lookup{
                        status == SecretBox::success ? item : std::nullopt, status};
                },
            .write =
                [this](const QString& id) {
                    QMutexLocker l(&mutex);
                    written.append(id);
                    if (!writeAnswers.isEmpty()) return writeAnswers.takeFirst();
                    // Flipping the status along with the item makes the next lookup find what was
                    // just written, as a real keychain would.
                    item = id;
                    status = SecretBox::success;
                    return SecretBox::success;
                },
            .copy =
                [this] {
                    QMutexLocker l(&mutex);
                    return copy;
                },
            .setCopy =
                [this](const QString& id) {
                    QMutexLocker l(&mutex);
                    copy = id;
                },
            .log =
                [this](const QStringList& lines) {
                    QMutexLocker l(&mutex);
                    logs.append(lines);
                },
        };
    }
};

const QString stored = u"0123456789abcdef0123456789abcdef"_s;
// Sixteen characters, and accepted as an identifier, while the tests below show 15 being refused.
const QString storedCopy = u"fedcba9876543210"_s;
const QRegularExpression newId(u"^[0-9a-f]{32}$"_s);

}  // namespace

TEST(InstallID, FoundInTheKeychainSettlesWithoutANote) {
    FakeStore fake;
    fake.item = stored;
    fake.status = SecretBox::success;
    auto clock = std::make_shared<VirtualTime>();
    InstallID::Resolver resolver(fake.store(), clock);
    EXPECT_EQ(resolver.current(), stored);
    // The copy was empty before, so finding the item in the keychain is enough to fill it.
    EXPECT_EQ(fake.copy, stored) << "the copy follows the keychain";
    EXPECT_TRUE(fake.logs.isEmpty());
    EXPECT_EQ(resolver.current(), stored);
    EXPECT_EQ(fake.lookups, 1) << "settled once, never asked again";
}

TEST(InstallID, CopyServesAndIsWrittenBackOnlyWhenTheKeychainAnswered) {
    // The copy is served in all four cases; only the write back differs. A missing item, or one of
    // 15 characters, is an answer, so the keychain may be overwritten. When it is locked or
    // failing, it might still hold another identifier that could not be read, and a write could
    // replace it.
    const struct {
        SecretBox::Status status;
        std::optional<QString> item;
        bool writtenBack;
    } cases[] = {
        {SecretBox::itemNotFound, std::nullopt, true},
        {SecretBox::success, u"short-15-chars!"_s, true},
        {SecretBox::interactionNotAllowed, std::nullopt, false},
        {SecretBox::ioError, std::nullopt, false},
    };
    for (const auto& c : cases) {
        FakeStore fake;
        fake.status = c.status;
        fake.item = c.item;
        fake.copy = storedCopy;
        auto clock =
            std::make_shared<VirtualTime>(QDateTime(QDate(2026, 12, 14), QTime(5, 6, 7), Qt::UTC));
        InstallID::Resolver resolver(fake.store(), clock);
        EXPECT_EQ(resolver.current(), storedCopy) << c.status;
        EXPECT_EQ(fake.written, c.writtenBack ? QStringList{storedCopy} : QStringList{})
            << c.status;
        ASSERT_EQ(fake.logs.size(), 1);
        // A log line is the UTC time, the keychain's status as a number, and a word for the
        // outcome. The clock is fixed so that the whole line can be compared.
        EXPECT_EQ(fake.logs[0],
                  QStringList{u"2026-12-14T05:06:07Z "_s + QString::number(c.status) + u" copy"_s});
    }
}

TEST(InstallID, LockedWithoutCopyWaitsAndCountsItsMisses) {
    FakeStore fake;
    fake.status = SecretBox::interactionNotAllowed;
    auto clock =
        std::make_shared<VirtualTime>(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    InstallID::Resolver resolver(fake.store(), clock);
    // Four misses, at 03:04:05 and then every minute up to 03:07:05. The last advance leaves the
    // clock at 03:08:05, the time of the settling call below.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(resolver.current(), std::nullopt);
        clock->advance(60);
    }
    EXPECT_TRUE(fake.written.isEmpty()) << "a locked keychain is not written";
    EXPECT_TRUE(fake.logs.isEmpty()) << "misses wait in memory until a settle";

    // The keychain now answers that it holds nothing. That is different from being locked: making
    // a new identifier can no longer hide an existing one.
    fake.status = SecretBox::itemNotFound;
    const auto id = resolver.current();
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(newId.match(*id).hasMatch()) << id->toStdString();
    EXPECT_EQ(fake.copy, id);
    ASSERT_EQ(fake.logs.size(), 1) << "one log call for all the lines";
    // Equal misses fold into one line with the time of the first and a count, here 03:04:05 and 4.
    // The settling line follows with its own time and status.
    EXPECT_EQ(fake.logs[0], (QStringList{u"2026-01-02T03:04:05Z -25308 wait \u00D74"_s,
                                         u"2026-01-02T03:08:05Z -25300 new"_s}));
}

TEST(InstallID, UnsavedNewIdentifierIsDroppedAndTriedAgain) {
    FakeStore fake;
    // Two refusals; the third write finds the queue empty and succeeds.
    fake.writeAnswers = {-61, -61};
    auto clock =
        std::make_shared<VirtualTime>(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    InstallID::Resolver resolver(fake.store(), clock);
    // An identifier that could not be stored is not handed out, since the next start would come up
    // with a different one.
    EXPECT_EQ(resolver.current(), std::nullopt);
    EXPECT_EQ(resolver.current(), std::nullopt);
    ASSERT_EQ(fake.written.size(), 2);
    EXPECT_NE(fake.written[0], fake.written[1]) << "each try makes another identifier";
    EXPECT_EQ(fake.copy, std::nullopt) << "never made up without being stored";

    const auto id = resolver.current();
    EXPECT_EQ(id, fake.written.last());
    ASSERT_EQ(fake.logs.size(), 1);
    // The line for the misses carries the status of the failed write, -61, while the settling line
    // carries that of the lookup. Both show the same time because the clock is never advanced.
    EXPECT_EQ(fake.logs[0], (QStringList{u"2026-01-02T03:04:05Z -61 unsaved \u00D72"_s,
                                         u"2026-01-02T03:04:05Z -25300 new"_s}));
}

TEST(InstallID, ShortKeychainItemIsReplacedByANewIdentifier) {
    FakeStore fake;
    fake.item = u"0123456789abcde"_s;  // 15 characters
    fake.status = SecretBox::success;
    InstallID::Resolver resolver(fake.store(), std::make_shared<VirtualTime>());
    const auto id = resolver.current();
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(newId.match(*id).hasMatch());
    EXPECT_EQ(fake.item, id);
    // The number is the lookup's status, and 0 is success: the keychain did answer, but its item
    // was too short to use and there was no copy to fall back on.
    EXPECT_TRUE(fake.logs[0].first().endsWith(u" 0 new"_s));
}

TEST(InstallID, RacingThreadsGetOneIdentifier) {
    FakeStore fake;
    InstallID::Resolver resolver(fake.store(), std::make_shared<VirtualTime>());
    // Sized before the threads start, so each one writes to its own element and the vector never
    // reallocates under them.
    std::vector<std::optional<QString>> answers(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = resolver.current(); });
    // All threads must be done before the answers and the fake's fields are read, as those reads
    // take no lock.
    for (auto& t : threads) t.join();
    ASSERT_TRUE(answers[0].has_value());
    for (const auto& a : answers) EXPECT_EQ(a, answers[0]);
    // The keychain starts out empty, so threads resolving independently would each make and write
    // an identifier of their own. One write and one log call show that a single thread settled it
    // for all eight.
    EXPECT_EQ(fake.written.size(), 1);
    EXPECT_EQ(fake.logs.size(), 1);
}

TEST(InstallID, FreshIsThirtyTwoLowerCaseHexDigits) {
    const QString a = InstallID::fresh();
    EXPECT_TRUE(newId.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, InstallID::fresh());
}

TEST(InstallID, TroubleLogKeepsTheLastTwenty) {
    QTemporaryDir dir;
    auto settings = JsonSettings::open(dir.filePath(u"defaults.json"_s));
    QStringList nineteen;
    for (int i = 0; i < 19; ++i) nineteen.append(u"line %1"_s.arg(i));
    InstallID::appendTrouble(*settings, nineteen);
    InstallID::appendTrouble(*settings, {u"a"_s, u"b"_s, u"c"_s});
    // Lets go of the settings first, so that the lines are read back from the file and not from
    // the same object.
    settings.reset();

    auto reopened = JsonSettings::open(dir.filePath(u"defaults.json"_s));
    const QStringList log = reopened->value(u"installID.trouble"_s).toStringList();
    ASSERT_EQ(log.size(), 20);
    EXPECT_EQ(log.first(), u"line 2"_s);
    EXPECT_EQ(log.last(), u"c"_s);
}

// The program's store: the keychain through SecretBox, the copy in the app
// group, the log in the application's settings.
class InstallIDSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // The application's settings of a name of this test alone: tests run
        // in parallel processes.
        QStandardPaths::setTestModeEnabled(true);
        savedName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(savedName + u'-' +
                                             QUuid::createUuid().toString(QUuid::Id128));
        AppGroup::setRoot(dir.path());
        // The backend is shared by every Resolver in a test, so what one writes the next one
        // finds. Each test has its own fixture and so starts with an empty keychain.
        SecretBox::setBackend(keychain);
    }
    void TearDown() override {
        SecretBox::setBackend(nullptr);
        AppGroup::setRoot(std::nullopt);
        // The settings file is found through the application's name, so it has to be removed
        // before the old name is put back. The object goes before the file, because QSettings may
        // still write when destroyed and would bring the file back.
        if (auto s = InstallID::applicationSettings()) {
            const QString file = s->fileName();
            s.reset();
            QFile::remove(file);
        }
        QCoreApplication::setApplicationName(savedName);
    }
    QString savedName;
    QTemporaryDir dir;
    std::shared_ptr<ScriptedSecretBackend> keychain = std::make_shared<ScriptedSecretBackend>();
};

TEST_F(InstallIDSystem, KeychainAndCopyHoldTheSameIdentifier) {
    const auto id = InstallID::Resolver(InstallID::Store::system()).current();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(keychain->item(u"install-id"_s), id->toUtf8());
    EXPECT_EQ(SharedBox::installID(), id);
    ASSERT_EQ(InstallID::trouble().size(), 1);
    // Even an ordinary first start leaves a note: the status says that no item was found, and
    // "new" that an identifier was made.
    EXPECT_TRUE(InstallID::trouble().first().endsWith(u" -25300 new"_s));

    // The next process finds it in the keychain, and logs nothing more.
    EXPECT_EQ(InstallID::Resolver(InstallID::Store::system()).current(), id);
    EXPECT_EQ(InstallID::trouble().size(), 1);
}

TEST_F(InstallIDSystem, LockedKeychainWithoutCopyGivesNothing) {
    keychain->setLocked(SecretBox::interactionNotAllowed);
    EXPECT_EQ(InstallID::Resolver(InstallID::Store::system()).current(), std::nullopt);
    // The copy stays empty too, so nothing was made up that could later clash with the item behind
    // the lock.
    EXPECT_EQ(SharedBox::installID(), std::nullopt);
}

// Without any Secret Service the identifier lives in the app group alone.
TEST_F(InstallIDSystem, UnreachableKeychainKeepsTheIdentifierInTheCopy) {
    keychain->setLocked(SecretBox::ioError);
    // Unlike a locked keychain, one that cannot be reached does not hold the identifier back: it
    // is made at once and kept in the copy.
    const auto id = InstallID::Resolver(InstallID::Store::system()).current();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(SharedBox::installID(), id);
    EXPECT_EQ(InstallID::Resolver(InstallID::Store::system()).current(), id);
    // With FakeStore an ioError served from the copy logs a line; through the program's store the
    // second start adds none, so the log does not grow at every start on such a system.
    EXPECT_EQ(InstallID::trouble().size(), 1) << "a later start reads the copy without a note";

    // A keychain that turns up later receives the same identifier.
    keychain->setLocked(SecretBox::success);
    // Now the lookup answers that there is no item while the copy has one, so the copy is served
    // and written back to the keychain.
    EXPECT_EQ(InstallID::Resolver(InstallID::Store::system()).current(), id);
    EXPECT_EQ(keychain->item(u"install-id"_s), id->toUtf8());
}
