// The desktop store of the user's setup. A setup has three pieces, each in
// its own place: the profile record (without the core configuration) in the
// application's settings under "profile.v1", the core configuration in the
// file "profile.json" of the application's data folder, and the setup link
// (or, for pasted share keys, the keys' text) in the keychain item
// "subscription-link". One instance lives on the GUI thread, owned by the
// connection model.
#pragma once

#include "SecretCache.h"

#include "base/Clock.h"
#include "core/CoreDocument.h"
#include "desktop/SettingsKeys.h"
#include "links/SubscriptionLink.h"
#include "service/HttpTransport.h"
#include "service/TwoRoads.h"
#include "setup/ProfileClient.h"
#include "setup/ServerProfile.h"
#include "store/SecretBox.h"

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vesk {

class DesktopProfile : public QObject {
    Q_OBJECT

public:
    static constexpr auto linkAccount = QLatin1StringView("subscription-link");
    static constexpr auto profileKey = SettingsKeys::profile;
    static constexpr auto refreshedAtKey = SettingsKeys::profileRefreshedAt;
    static constexpr auto refreshedBuildKey = SettingsKeys::profileRefreshedBuild;
    static constexpr auto pinnedKey = SettingsKeys::pinnedEntrance;
    static constexpr auto configName = QLatin1StringView("profile.json");
    // The title of a setup made from pasted share keys.
    static QString keysTitle();

    // Everything the store takes from its surroundings; standard() is the
    // running program's.
    struct Environment {
        std::shared_ptr<QSettings> defaults;  // the application's settings, typed JSON
        QString folder;                       // where "profile.json" lives (made 0700)
        QString appVersion;
        QString build;
        SecretCache* secrets = nullptr;
        std::shared_ptr<quelt::Clock> clock;
        quelt::HttpTransport::Send transport;
        std::shared_ptr<quelt::Sleeper> sleeper;
        std::optional<quelt::TwoRoads> roads;  // the two roads to the service's hosts
        quelt::ClientIdentity::InstallID installID;

        static Environment standard();
    };

    // Why add() failed; its description is what the user reads.
    class Failure {
    public:
        // The file system's own reason.
        struct File {
            QString description;
            bool operator==(const File&) const = default;
        };

        Failure(quelt::ProfileClient::Error error) : value_(std::move(error)) {}  // NOLINT
        Failure(quelt::SecretBox::Failure failure) : value_(failure) {}           // NOLINT
        Failure(File failure) : value_(std::move(failure)) {}                     // NOLINT
        Failure(quelt::SubscriptionLink::Failure failure) : value_(failure) {}    // NOLINT

        const quelt::ProfileClient::Error* fetchError() const { return std::get_if<0>(&value_); }
        const quelt::SecretBox::Failure* keychainFailure() const { return std::get_if<1>(&value_); }
        const File* fileFailure() const { return std::get_if<2>(&value_); }
        const quelt::SubscriptionLink::Failure* linkFailure() const {
            return std::get_if<3>(&value_);
        }
        QString errorDescription() const;
        bool operator==(const Failure&) const = default;

    private:
        // The user's sentence for a keychain that did not store the link.
        static QString keychainWords(const quelt::SecretBox::Failure& failure);

        std::variant<quelt::ProfileClient::Error, quelt::SecretBox::Failure, File,
                     quelt::SubscriptionLink::Failure>
            value_;
    };

    explicit DesktopProfile(Environment environment = Environment::standard(),
                            QObject* parent = nullptr);

    const std::optional<quelt::ServerProfile>& profile() const { return profile_; }
    const std::optional<QDateTime>& refreshedAt() const { return refreshedAt_; }
    bool isRefreshing() const { return isRefreshing_; }

    // Called after each change of the stored setup and of isRefreshing().
    std::function<void()> onChange;

    // The core configuration, read from its file at every call, so that a
    // file changed by hand (or by another copy of the program) is what the
    // next call gives: nothing when it is missing, unreadable, empty or not
    // UTF-8. Only the decoding of bytes already seen is kept.
    std::optional<QString> config() const;
    // The same configuration read as a document; nothing also when it is no
    // JSON object. Parsed again only when the file's bytes changed.
    std::optional<quelt::CoreDocument> document() const;
    bool isStale() const;

    // Refetches the setup behind the stored link. Nothing when the setup was
    // stored or there was nothing to do (or the setup changed meanwhile),
    // else the failure's text for the user.
    QCoro::Task<std::optional<QString>> refresh();

    // Takes a new setup from a setup link or from pasted share keys.
    QCoro::Task<std::expected<void, Failure>> add(QString text);

    // Keeps a new setup link of the service's own hosts; fetches nothing.
    void remember(const QString& text);
    bool isCurrent(const QString& text) const;

    std::optional<QString> pinned() const;
    // The stored setup link, or the pasted keys' text; nothing without one.
    std::optional<QString> storedLink() const { return link(); }
    std::optional<QUrl> cabinetURL() const;

    void forget();

    // Where "profile.json" lives.
    QString configPath() const;

private:
    std::optional<QString> link() const;
    void forgetConfig();
    std::expected<void, Failure::File> apply(const quelt::ServerProfile& profile);
    std::expected<void, Failure::File> writeConfig(const QString& text);
    // The file's bytes as read now, and what they read as (decoded at once,
    // parsed when first asked for): kept while the bytes stay the same.
    struct ConfigRead {
        QByteArray bytes;
        std::optional<QString> text;
        std::optional<quelt::CoreDocument> document;
        bool parsed = false;
    };
    ConfigRead& readConfig() const;
    void removeConfig();
    // Puts the previous link and pin back after an add() that wrote its own.
    void restore(const std::optional<QString>& link, const QVariant& pin);
    void changed();

    Environment env_;
    quelt::ProfileClient client_;
    std::optional<quelt::ServerProfile> profile_;
    std::optional<QDateTime> refreshedAt_;
    // The last read of "profile.json"; checked against the file at every
    // read.
    mutable ConfigRead configRead_;
    bool isRefreshing_ = false;
    // Raised by every replacement of the setup, so that a refresh that ends
    // afterwards drops what it fetched.
    quint64 generation_ = 0;
};

}  // namespace vesk
