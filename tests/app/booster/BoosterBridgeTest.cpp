// The booster page bridge without a web view: what the page is sent, in
// which order, and what each page action does.
#include "BoosterFixture.h"

#include "booster/BoosterBridge.h"
#include "booster/BoosterPageAction.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

using namespace vesk;
using namespace vesk::test;
using Phase = BoosterConnection::Phase;

namespace {

// Text that is not a JSON object gives an empty object, so a bad message shows in a test as an
// empty type.
QJsonObject parse(const QString& message) {
    return QJsonDocument::fromJson(message.toUtf8()).object();
}

}  // namespace

// Drives the bridge as the page would: receive takes the page's JSON, and what the bridge sends is
// collected in order and read back by types and artKeys. Settings, catalogue and connection are
// prepared first, then open builds the model and the bridge over it.
class BoosterBridgeTest : public BoosterFixture {
protected:
    // Not emptied by open: a test that opens twice, or wants just the messages of its next step,
    // clears it itself.
    QStringList sent;
    // The bridge asks for this through a callback, so it gets the value of the moment and not the
    // one at open.
    bool focus = true;
    // Holds a reference to the fixture's model. Members of the derived class are destroyed before
    // those of the base, so the bridge goes first.
    std::unique_ptr<BoosterBridge> bridge;

    // Own games with icons: each card names one picture.
    void ownGames(int count) {
        // Ids run from my-1 to my-<count>, and the icon of each lies at cache/icons/<id>.png. The
        // program paths do not exist, so these games are there for their cards and pictures, not
        // to be started.
        QJsonArray games;
        for (int i = 1; i <= count; ++i) {
            const QString id = QStringLiteral("my-%1").arg(i);
            games.append(QJsonObject{{"id", id},
                                     {"name", QStringLiteral("Игра %1").arg(i)},
                                     {"path", "/nonexistent/" + id}});
            const QString icon = dir.filePath("cache/icons/" + id + ".png");
            QDir().mkpath(QFileInfo(icon).absolutePath());
            QFile f(icon);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Not a picture that could be decoded, just the start of a PNG signature and the id.
            // It is still expected to arrive as a data:image/png address, so the bytes need not
            // decode to be sent.
            f.write("\x89PNG" + id.toUtf8());
        }
        defaults->setValue("booster.custom", QJsonDocument(games).toJson(QJsonDocument::Compact));
    }
    // The model has to be made first, because the bridge takes it by reference.
    void open() {
        make();
        bridge = std::make_unique<BoosterBridge>(
            *model, defaults.get(), [this](const QString& m) { sent.append(m); },
            [this] { return focus; });
    }
    QStringList types() const {
        QStringList out;
        for (const QString& m : sent) out.append(parse(m).value("type").toString());
        return out;
    }
    QStringList artKeys() const {
        QStringList out;
        for (const QString& m : sent)
            if (parse(m).value("type") == "art") out.append(parse(m).value("key").toString());
        return out;
    }
};

TEST_F(BoosterBridgeTest, NothingBeforeReadyThenEffectsFocusPicturesState) {
    ownGames(2);
    defaults->setValue("booster.effects", "full");
    open();
    // Both calls are dropped, not queued: the ready that follows brings one focus and one state
    // message, where a queue would have added a second of each.
    bridge->render();
    bridge->focusChanged();
    EXPECT_TRUE(sent.isEmpty()) << "the page has not said it is ready";

    bridge->receive(R"({"a":"ready"})");
    // The order counts: the pictures go ahead of the state whose cards name them, so the page has
    // them when it draws. Two own games give two art messages.
    EXPECT_EQ(types(), (QStringList{"effects", "focus", "art", "art", "state"}));
    EXPECT_EQ(parse(sent[0]).value("full"), true);
    EXPECT_EQ(parse(sent[1]).value("on"), true);
    EXPECT_TRUE(parse(sent[2]).value("data").toString().startsWith("data:image/png;base64,"));
    // Compared as raw text and not parsed, so the type has to be the first member of the message.
    EXPECT_TRUE(sent.last().startsWith(R"({"type":"state","state":{)"));

    sent.clear();
    bridge->render();
    EXPECT_TRUE(sent.isEmpty()) << "an unchanged state is not sent again";

    bridge->receive(R"({"a":"ready"})");
    EXPECT_EQ(types(), (QStringList{"effects", "focus", "art", "art", "state"}))
        << "a reloaded page gets everything again";
}

TEST_F(BoosterBridgeTest, EffectsOnlyForExactlyFull) {
    // Another case, a trailing space, a bool and no value at all must each read as not full. The
    // invalid QVariant marks the round in which the key is removed instead of written.
    for (const QVariant& value :
         {QVariant("Full"), QVariant("full "), QVariant(true), QVariant()}) {
        if (value.isValid())
            defaults->setValue("booster.effects", value);
        else
            defaults->remove("booster.effects");
        // The effects message is the first the page gets after ready, so with the earlier rounds
        // cleared sent.first() belongs to this one.
        sent.clear();
        open();
        bridge->receive(R"({"a":"ready"})");
        EXPECT_EQ(parse(sent.first()).value("full"), false) << value.toString().toStdString();
    }
}

TEST_F(BoosterBridgeTest, PicturesInPlainTextKeyOrderOncePerLoad) {
    // Ten games are needed to see the order: as text "vesk-art:10" comes right after "vesk-art:1"
    // and before "vesk-art:2", while up to nine would look the same sorted by number. The exact
    // list also shows that no picture goes twice.
    ownGames(10);
    open();
    bridge->receive(R"({"a":"ready"})");
    EXPECT_EQ(artKeys(),
              (QStringList{"vesk-art:1", "vesk-art:10", "vesk-art:2", "vesk-art:3", "vesk-art:4",
                           "vesk-art:5", "vesk-art:6", "vesk-art:7", "vesk-art:8", "vesk-art:9"}));
}

TEST_F(BoosterBridgeTest, AMissingPictureIsNotTriedAgainButTheStateGoes) {
    ownGames(2);
    open();
    // Deleted after open, so the icon was there when the model was made and its card still names
    // the picture; it is the reading at ready that fails.
    QFile::remove(dir.filePath("cache/icons/my-2.png"));
    bridge->receive(R"({"a":"ready"})");
    EXPECT_EQ(artKeys(), QStringList{"vesk-art:1"});
    EXPECT_EQ(types().last(), "state");
    sent.clear();
    model->removeCustom("my-1");  // the state changes; my-2 still names its picture
    bridge->render();
    // The state goes alone: the picture of my-1 was sent before, and that of my-2 is still gone.
    EXPECT_EQ(types(), QStringList{"state"});
}

TEST_F(BoosterBridgeTest, Actions) {
    setCatalog({catalogGame("cs", {"cs2"})});
    installed = {installedGame("cs", {"/g/cs/"})};
    // The balancer games-eu is what puts eu on offer. Without it the first region action below
    // would change nothing.
    conn.config_ = QStringLiteral(R"({"routing": {"rules": [
        {"ruleTag": "quelt-games-proc", "process": ["x"], "balancerTag": "games"}],
        "balancers": [{"tag": "games", "selector": ["b"]}, {"tag": "games-eu", "selector": ["e"]}]}})");
    conn.refreshedAt_ = time->now();
    open();

    bridge->receive(R"({"a":"region","id":"cs","region":"eu"})");
    EXPECT_EQ(model->regionChoice().value("cs"), "eu");
    bridge->receive(R"({"a":"region","id":"cs"})");
    EXPECT_EQ(model->regionChoice().value("cs"), "auto") << "no region means auto";
    // A region that is not a string is read as if it were left out, so 7 gives auto and not an
    // error.
    bridge->receive(R"({"a":"region","id":"cs","region":7})");
    EXPECT_EQ(model->regionChoice().value("cs"), "auto");

    bridge->receive(R"({"a":"play"})");
    EXPECT_TRUE(processes->started().isEmpty()) << "no id: play of the empty id";
    bridge->receive(R"({"a":"play","id":"cs"})");
    EXPECT_EQ(processes->started().size(), 1);

    // Only a JSON true switches the games on. The string "yes" and a missing member both read as
    // false and are still passed on, which gives false, true, false.
    bridge->receive(R"({"a":"games","on":"yes"})");
    bridge->receive(R"({"a":"games","on":true})");
    bridge->receive(R"({"a":"games"})");
    EXPECT_EQ(conn.gamesSet, (QList<bool>{false, true, false}));

    // None of these may act: an array, a number, text that is no JSON, objects whose "a" is
    // missing or no string, an unknown action name, and the bare string "ready", which is not the
    // ready action.
    for (const char* ignored : {"[1,2]", "5", "{}", "nonsense", R"({"a":5})", R"({"id":"cs"})",
                                R"({"a":"launch","id":"cs"})", R"("ready")"})
        bridge->receive(QString::fromUtf8(ignored));
    EXPECT_EQ(processes->started().size(), 1);
    // The page never said it was ready in this test, and its region, play and games actions worked
    // all the same: readiness holds back what is sent, not what is received.
    EXPECT_FALSE(bridge->ready());
}

TEST_F(BoosterBridgeTest, ConnectRule) {
    struct Case {
        Phase phase;
        const char* message;
        int toggles;
    };
    // The page says which state it wants, while the connection is only toggled, so the bridge
    // toggles when the two differ. Starting and approving count as being on the way up: on:true
    // leaves starting alone, on:false stops approving. A missing "on" reads as false, so it turns
    // a running connection off.
    const Case cases[] = {
        {Phase::off, R"({"a":"conn","on":true})", 1},
        {Phase::failed, R"({"a":"conn","on":true})", 1},
        {Phase::noSetup, R"({"a":"conn","on":true})", 1},
        {Phase::starting, R"({"a":"conn","on":true})", 0},
        {Phase::on, R"({"a":"conn","on":true})", 0},
        {Phase::on, R"({"a":"conn"})", 1},
        {Phase::approving, R"({"a":"conn","on":false})", 1},
        {Phase::off, R"({"a":"conn","on":false})", 0},
    };
    open();
    for (const Case& c : cases) {
        // Set without an announcement, so the rule has to use the phase at the moment the action
        // arrives.
        conn.phase_ = c.phase;
        conn.toggles = 0;
        bridge->receive(QString::fromUtf8(c.message));
        EXPECT_EQ(conn.toggles, c.toggles) << c.message << " in phase " << int(c.phase);
    }
}

TEST(BoosterPageAction, ReadsMembersByType) {
    // A member of the wrong type falls back to its default: id 5 gives "", on 1 gives false, and a
    // missing region gives auto. Only "a" has to be a string, or there is no action at all. An
    // empty "a" is still read as an action; sorting out unknown names is the bridge's part.
    const struct {
        const char* text;
        std::optional<BoosterPageAction> action;
    } cases[] = {
        {R"({"a":"boost","id":"cs"})", BoosterPageAction{"boost", "cs", false, "auto"}},
        {R"({"a":"region","id":5,"region":"eu","on":1})",
         BoosterPageAction{"region", "", false, "eu"}},
        {R"({"a":"conn","on":true,"extra":[1]})", BoosterPageAction{"conn", "", true, "auto"}},
        {R"({"a":""})", BoosterPageAction{"", "", false, "auto"}},
        {R"({"a":null})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"a":"play"}])", std::nullopt},
        {"", std::nullopt},
        {R"({"a":"play"} trailing)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BoosterPageAction::read(c.text), c.action) << c.text;
    // The id alone is sizeLimit long, so the whole text is above the limit. It is well-formed
    // JSON, which leaves the length as the one reason to refuse it.
    EXPECT_EQ(BoosterPageAction::read(R"({"a":"play","id":")" +
                                      QString(BoosterPageAction::sizeLimit, 'x') + "\"}"),
              std::nullopt);
}

// A program refused as an own game is answered apart from the page's own
// line under the title, which stays as it was; the user's next action on
// the page takes the answer away.
TEST_F(BoosterBridgeTest, ARefusedOwnGameIsExplainedUntilTheNextAction) {
    open();
    bridge->receive(R"({"a":"ready"})");
    const QJsonObject before = parse(sent.last()).value("state").toObject();
    const QString usual = before.value("sub").toString();
    // With an empty line here the later comparisons would also pass if the member were missing
    // from the state.
    ASSERT_FALSE(usual.isEmpty());
    EXPECT_FALSE(before.contains("refusal"));

    // The program lies in a folder shared with many others, and a route over that folder would
    // take them along; this is the reason the refusal gives.
    model->addCustomPath("/usr/bin/true");
    bridge->render();
    const QJsonObject refused = parse(sent.last()).value("state").toObject();
    EXPECT_EQ(refused.value("refusal").toString(),
              "Эту программу не добавить: она лежит в общей папке с другими программами, и "
              "через игровой сервер пошли бы они все.");
    EXPECT_EQ(refused.value("sub").toString(), usual);

    // No game has this id, so the choice itself changes nothing: receiving an action is enough to
    // clear the refusal.
    bridge->receive(R"({"a":"region","id":"nope"})");
    bridge->render();
    const QJsonObject after = parse(sent.last()).value("state").toObject();
    // The member has to be gone, not empty, just as it was absent before the refusal.
    EXPECT_FALSE(after.contains("refusal"));
    EXPECT_EQ(after.value("sub").toString(), usual);
}

// What became of a game the page asked to start goes beside the view: the
// hint to approve the connection while a boost waits for it (it stays
// through other actions, as long as the wait), and a launcher's refusal
// (until the next action).
TEST_F(BoosterBridgeTest, AStartAskedForIsAnsweredBesideTheView) {
    setCatalog({catalogGame("cs", {"cs2"})});
    installed = {installedGame("cs", {"/g/cs/"})};
    conn.gamesRoute_ = quelt::XrayConfig::GamesRoute{"games", {"b"}, std::nullopt};
    conn.phase_ = Phase::off;
    open();
    // A forced pass, settled before the page is ready, so that cs is already known as installed
    // when the page asks to boost it.
    model->tick(true);
    settle();
    bridge->receive(R"({"a":"ready"})");
    EXPECT_FALSE(parse(sent.last()).value("state").toObject().contains("notice"));

    // The boost connects, and the connection waits for the approval.
    bridge->receive(R"({"a":"boost","id":"cs"})");
    EXPECT_EQ(conn.connects, 1);
    // The fixture's connection does not move by itself: the test sets the phase, announces it and
    // moves the clock, so that the waiting boost can take notice.
    conn.phase_ = Phase::approving;
    conn.announce();
    time->advance(0.2);
    bridge->render();
    QJsonObject notice = parse(sent.last()).value("state").toObject().value("notice").toObject();
    EXPECT_EQ(notice.value("kind"), "approval");
    EXPECT_EQ(notice.value("id"), "cs");
    EXPECT_TRUE(notice.value("text").toString().contains("«Открыть окно установки»"));
    bridge->receive(R"({"a":"region","id":"cs","region":"auto"})");
    bridge->render();
    EXPECT_EQ(parse(sent.last()).value("state").toObject().value("notice").toObject(), notice)
        << "the wait goes on";

    // The approval stopped: the wait keeps its 25 s, then the game starts,
    // and its launcher refuses it.
    processes->setVerdict(
        platform::LaunchFailure{platform::LaunchFailure::Kind::exited, "flatpak", 1});
    conn.phase_ = Phase::off;
    conn.announce();
    // The launch takes place while the clock moves here, so the verdict had to be set before this
    // step.
    time->advance(25);
    bridge->render();
    notice = parse(sent.last()).value("state").toObject().value("notice").toObject();
    EXPECT_EQ(notice.value("kind"), "failed");
    EXPECT_EQ(notice.value("text"),
              "«CS» не запустилась: программа «flatpak» ответила ошибкой (код 1).");
    // A start that the launcher refused does not make cs the last game.
    EXPECT_EQ(model->lastID(), std::nullopt);

    bridge->receive(R"({"a":"games","on":true})");
    bridge->render();
    EXPECT_FALSE(parse(sent.last()).value("state").toObject().contains("notice"));
}
