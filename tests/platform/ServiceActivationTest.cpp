// What the tunnel service's activation knows across restarts of the
// application, what it finds again when the service goes while the
// application runs, and what each outcome of the installation step says.
#include "StandInService.h"
#include "TestSupport.h"
#include "Wait.h"
#include "WithoutSystemd.h"

#include "base/JsonSettings.h"
#include "base/SettingsKeys.h"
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

QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A machine without systemd: the service program beside the application,
// the folder it is installed into, the application's settings file and the
// service's socket, all in a folder of the test's own. The installation
// step's stand-in copies the program where the real one does.
class ServiceActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        bundled_ = folder_.filePath(u"Vesk/vesk-tunneld"_s);
        installed_ = folder_.filePath(u"libexec/vesk/vesk-tunneld"_s);
        socket_ = folder_.filePath(u"run/tunnel.sock"_s);
        ASSERT_FALSE(quelt::test::placeServiceProgram(bundled_, bytes_).isEmpty());
    }

    // The application as it starts: a new activation over the same
    // settings file.
    std::unique_ptr<ServiceActivation> start() {
        settings_ = std::shared_ptr<QSettings>(
            quelt::JsonSettings::open(folder_.filePath(u"settings.json"_s)));
        auto activation = std::make_unique<ServiceActivation>(socket_);
        activation->setSettings(settings_);
        quelt::test::withoutSystemd(*activation, folder_.path(), bundled_, installed_, prompts);
        QObject::connect(activation.get(), &ExtensionActivation::needsApproval,
                         [this] { ++cards; });
        QObject::connect(activation.get(), &ExtensionActivation::failed,
                         [this](const TunnelError& error) { failures.append(error); });
        QObject::connect(activation.get(), &ExtensionActivation::finished,
                         [this](int result) { finished.append(result); });
        return activation;
    }

    // A connect: the request, and the card's press when it asks for one.
    void connect(ServiceActivation& activation) {
        const qsizetype ended = failures.size() + finished.size();
        const int asked = cards;
        activation.submitActivation(u"app.quelt.mac.tunnel"_s);
        ASSERT_TRUE(
            waitFor([&] { return failures.size() + finished.size() > ended || cards > asked; }));
        if (cards > asked) {
            activation.submitActivation(u"app.quelt.mac.tunnel"_s);
            ASSERT_TRUE(waitFor([&] { return failures.size() + finished.size() > ended; }));
        }
    }

    QTemporaryDir folder_;
    QByteArray bytes_ = "the service program beside this application";
    QString bundled_;
    QString installed_;
    QString socket_;
    std::shared_ptr<QSettings> settings_;
    int prompts = 0;
    int cards = 0;
    QList<TunnelError> failures;
    QList<int> finished;
};

// Installed once, never started (the user quit, or the machine rebooted):
// the application started again knows, and says what to run instead of
// asking for the password a second time.
TEST_F(ServiceActivationTest, AfterARestartAnInstalledServiceGetsItsCommandNotASecondPassword) {
    {
        const auto first = start();
        ASSERT_NO_FATAL_FAILURE(connect(*first));
        ASSERT_EQ(prompts, 1);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures.last().description, ServiceActivation::startItYourself(::getuid()));
    }
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        const auto again = start();
        const int cardsBefore = cards;
        ASSERT_NO_FATAL_FAILURE(connect(*again));
        EXPECT_EQ(prompts, 1) << "asked for the password again";
        EXPECT_EQ(cards, cardsBefore) << "offered the installation again";
        EXPECT_EQ(failures.last().description, ServiceActivation::startItYourself(::getuid()));
        EXPECT_EQ(ServiceActivation::commandsIn(failures.last().description),
                  QStringList{ServiceActivation::startByHand(::getuid())});
    }

    // The user runs the command: the service answers, nothing is asked.
    quelt::test::StandInService service(socket_);
    ASSERT_TRUE(service.isListening());
    service.answerVersion(sha256Of(bytes_));
    const auto started = start();
    ASSERT_NO_FATAL_FAILURE(connect(*started));
    EXPECT_EQ(finished, QList<int>{ExtensionActivation::completed});
    EXPECT_EQ(prompts, 1);
}

// The program installed is removed (or replaced) by hand: what the settings
// say is not taken at its word, and the card offers the installation again,
// within the same run and after a restart.
TEST_F(ServiceActivationTest, AnInstalledProgramRemovedByHandIsOfferedAgain) {
    const auto activation = start();
    ASSERT_NO_FATAL_FAILURE(connect(*activation));
    ASSERT_EQ(prompts, 1);
    ASSERT_TRUE(QFile::remove(installed_));
    ASSERT_NO_FATAL_FAILURE(connect(*activation));
    EXPECT_EQ(cards, 2) << "the card must offer the installation again";
    EXPECT_EQ(prompts, 2);
    // Installed again by that press, then replaced by another program.
    QFile other(installed_);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.write("another program");
    other.close();
    const auto restarted = start();
    ASSERT_NO_FATAL_FAILURE(connect(*restarted));
    EXPECT_EQ(cards, 3);
    EXPECT_EQ(prompts, 3);
    // What the settings keep is the build now installed.
    EXPECT_EQ(settings_->value(quelt::SettingsKeys::installedService).toString(), sha256Of(bytes_));
}

// Once the command ran, a look at the service ends the failure it left:
// the service that answers is the one installed.
TEST_F(ServiceActivationTest, TheServiceStartedByHandEndsTheFailureOnceItAnswers) {
    const auto activation = start();
    ASSERT_NO_FATAL_FAILURE(connect(*activation));
    ASSERT_EQ(failures.size(), 1);
    activation->checkInstalled();
    quelt::test::settle();
    EXPECT_TRUE(finished.isEmpty()) << "nothing answers yet";
    quelt::test::StandInService service(socket_);
    ASSERT_TRUE(service.isListening());
    service.answerVersion(sha256Of(bytes_));
    activation->checkInstalled();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(finished, QList<int>{ExtensionActivation::completed});
}

// Each outcome of the installation step, in the user's words: its cause
// and what to do next. The step's own codes are those of its exits.
TEST(ServiceInstallFailure, EachExitSaysItsCauseAndTheNextStep) {
    const QString folder = Wire::installFolder.toString();
    const struct {
        std::optional<int> code;
        std::optional<TunnelError> failure;
    } cases[] = {
        {0, std::nullopt},
        {1, TunnelError{ServiceActivation::serviceDomain(), 8,
                        u"Служба подключения не установилась: установка шла без прав "
                        u"администратора. Попробуй ещё раз и введи пароль администратора в окне "
                        u"установки."_s}},
        {2, TunnelError{ServiceActivation::serviceDomain(), 8,
                        u"Служба подключения не установилась: её программа не скопировалась в "_s +
                            folder + u". Проверь, что на диске есть место, и попробуй ещё раз."_s}},
        {3, TunnelError{ServiceActivation::serviceDomain(), 3,
                        u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s}},
        {4, TunnelError{ServiceActivation::serviceDomain(), 8,
                        u"Служба подключения скопирована, но systemd не включил её. Посмотри "
                        u"причину командой systemctl status vesk-tunneld.socket и попробуй ещё "
                        u"раз."_s}},
        {5, TunnelError{ServiceActivation::serviceDomain(), 11,
                        u"Служба подключения рядом с Vesk не от этой версии Vesk. "
                        u"Переустанови Vesk."_s}},
        {6, TunnelError{ServiceActivation::serviceDomain(), 12,
                        u"Ядро подключения небезопасно: его может подменить не только "
                        u"администратор. Установи Xray от имени root в /usr/local/bin и "
                        u"попробуй ещё раз."_s}},
        {7, TunnelError{ServiceActivation::serviceDomain(), 8,
                        u"Папка службы подключения "_s + folder +
                            u" небезопасна: это ссылка или её может менять не только "
                            u"администратор. Удали её от имени root и попробуй ещё раз."_s}},
        {9, TunnelError{ServiceActivation::serviceDomain(), 8,
                        u"Служба подключения не установилась (код 9). Попробуй ещё раз."_s}},
        {126, TunnelError{TunnelError::extensionDomain(), TunnelError::requestCanceled, {}}},
        {127, TunnelError{TunnelError::extensionDomain(), TunnelError::authorizationRequired, {}}},
        {std::nullopt,
         TunnelError{ServiceActivation::serviceDomain(), 7,
                     u"Для установки подключения нужен pkexec: установи пакет pkexec и "
                     u"попробуй ещё раз."_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code ? *c.code : -1);
        EXPECT_EQ(ServiceActivation::installFailure(c.code), c.failure);
    }
    // No exit of the step's own is told by its number alone.
    for (const int code : {1, 2, 4})
        EXPECT_FALSE(ServiceActivation::installFailure(code)->description.contains(u"код"_s));
}

}  // namespace
}  // namespace vesk::platform
