// An approved update of the tunnel service where no service manager starts
// the new one: the card that asked for it goes once the installation ran,
// and nothing asks for the password again while only the user's command
// (in the message) is left to do.
#include "StandInService.h"
#include "TestSupport.h"
#include "Wait.h"
#include "WithoutSystemd.h"

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceActivation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace vesk::platform {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;
namespace Wire = quelt::TunnelWire;

TEST(ServiceUpdateDone, TheCardGoesOnceTheApprovedUpdateRanAndNoPasswordIsAskedAgain) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString socket = folder.filePath(u"run/tunnel.sock"_s);
    const QString program = folder.filePath(u"Vesk/vesk-tunneld"_s);
    ASSERT_FALSE(quelt::test::placeServiceProgram(program).isEmpty());
    // The service that ran before the update: it answers as an older build,
    // and goes on doing so (nobody starts the new one).
    quelt::test::StandInService older(socket);
    ASSERT_TRUE(older.isListening());
    older.answerVersion(QString::fromLatin1(
        QCryptographicHash::hash("an older program", QCryptographicHash::Sha256).toHex()));

    const QString installed = folder.filePath(u"libexec/vesk/vesk-tunneld"_s);
    int passwords = 0;
    ServiceActivation activation(socket);
    quelt::test::withoutSystemd(activation, folder.path(), program, installed, passwords);
    QList<bool> due;
    QObject::connect(&activation, &ExtensionActivation::updateDue,
                     [&](bool now) { due.append(now); });
    int approvals = 0;
    QObject::connect(&activation, &ExtensionActivation::needsApproval, [&] { ++approvals; });
    QList<TunnelError> failed;
    QObject::connect(&activation, &ExtensionActivation::failed,
                     [&](const TunnelError& error) { failed.append(error); });

    // The card, its press, the password, the installation.
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    ASSERT_TRUE(waitFor([&] { return approvals == 1; }));
    EXPECT_EQ(due, QList<bool>{true});
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(passwords, 1);
    // The card went: its work is done, the older service still answers.
    EXPECT_EQ(due, (QList<bool>{true, false}));
    const QString words = ServiceActivation::replaceItYourself(::getuid());
    EXPECT_EQ(failed.first().description, words);
    EXPECT_TRUE(
        ServiceActivation::commandsIn(words).contains(ServiceActivation::startByHand(::getuid())));

    // A later look at the installed service does not bring it back.
    activation.checkInstalled();
    ASSERT_TRUE(waitFor([&] { return due.size() == 3; }));
    EXPECT_EQ(due.last(), false);

    // A connect meanwhile tells the same command again, asking nothing.
    activation.submitActivation(u"app.quelt.mac.tunnel"_s);
    ASSERT_TRUE(waitFor([&] { return failed.size() == 2; }));
    EXPECT_EQ(failed.last().description, words);
    EXPECT_EQ(approvals, 1);
    EXPECT_EQ(passwords, 1);
}

// The commands a sentence asks the user to run, in its order, each whole:
// from the installation folder's path to the dash after it.
TEST(ServiceUpdateDone, EveryCommandOfASentenceIsFoundWhole) {
    const QString folder = Wire::installFolder.toString();
    const QString start = ServiceActivation::startByHand(1000);
    const struct {
        QString sentence;
        QStringList commands;
    } cases[] = {
        {ServiceActivation::startItYourself(1000), {start}},
        {u"Сначала: "_s + folder + u"/vesk-tunneld --stop — затем: "_s + start +
             u" — и подключись снова."_s,
         {folder + u"/vesk-tunneld --stop"_s, start}},
        {u"В конце: "_s + start + u"."_s, {start}},
        {u"Служба подключения установлена, но не запустилась."_s, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        EXPECT_EQ(ServiceActivation::commandsIn(c.sentence), c.commands);
    }
    // Whatever the update's sentence names, the new service's start is one.
    EXPECT_TRUE(
        ServiceActivation::commandsIn(ServiceActivation::replaceItYourself(1000)).contains(start));
}

}  // namespace
}  // namespace vesk::platform
