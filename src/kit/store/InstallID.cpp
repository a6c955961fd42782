#include "store/InstallID.h"

#include "base/TextKit.h"
#include "store/SharedBox.h"

#include "base/JsonSettings.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/random.h>

#include <array>

namespace quelt::InstallID {

using namespace Qt::StringLiterals;

namespace {

// Identifiers shorter than this are not taken from a store.
constexpr qsizetype shortest = 16;

bool usable(const std::optional<QString>& id) {
    return id && TextKit::graphemeCount(*id) >= shortest;
}

// Statuses with which the keychain answered: the item is missing or unusable.
bool keychainAnswered(SecretBox::Status status) {
    return status == SecretBox::success || status == SecretBox::itemNotFound;
}

QStringList storedTrouble(QSettings& settings) {
    return JsonSettings::texts(settings.value(QString(troubleKey)));
}

}  // namespace

// Where no Secret Service can be reached at all (no session bus, no keychain
// daemon: the keychain's I/O error), the identifier, which is no secret, is
// kept in the app group's copy alone: the keychain then reads as holding the
// copy and a write to it as done, so that such a desktop still gets one
// stable identifier instead of waiting for a keychain that never comes. A
// locked keychain keeps its own status and is waited for.
Store Store::system() {
    return Store{
        .lookup =
            [] {
                const SecretBox::Lookup found = SecretBox::lookup(QString(keychainAccount));
                if (found.status == SecretBox::ioError || found.status == SecretBox::notAvailable)
                    return Lookup{SharedBox::installID(), SecretBox::itemNotFound};
                return Lookup{found.value, found.status};
            },
        .write =
            [](const QString& id) {
                const auto written = SecretBox::write(id, QString(keychainAccount));
                if (written) return SecretBox::success;
                const SecretBox::Status status = written.error().status();
                return status == SecretBox::ioError || status == SecretBox::notAvailable
                           ? SecretBox::success
                           : status;
            },
        .copy = [] { return SharedBox::installID(); },
        .setCopy = [](const QString& id) { SharedBox::setInstallID(id); },
        .log =
            [](const QStringList& lines) {
                if (const auto settings = applicationSettings()) appendTrouble(*settings, lines);
            },
    };
}

Resolver::Resolver(Store store, std::shared_ptr<Clock> clock)
    : store_(std::move(store)), clock_(std::move(clock)) {}

std::optional<QString> Resolver::current() {
    QMutexLocker guard(&lock_);
    if (known_) return known_;

    const Store::Lookup found = store_.lookup();
    if (usable(found.value)) return settle(*found.value, std::nullopt);

    if (const std::optional<QString> copy = store_.copy()) {
        // The keychain answered but lost the identifier: give it back. A
        // keychain that cannot be read now is left alone.
        if (keychainAnswered(found.status)) (void)store_.write(*copy);
        return settle(*copy, note(found.status, u"copy"_s));
    }

    if (!keychainAnswered(found.status)) {
        miss(found.status, u"wait"_s);
        return std::nullopt;
    }
    const QString id = fresh();
    const SecretBox::Status written = store_.write(id);
    if (written != SecretBox::success) {
        miss(written, u"unsaved"_s);
        return std::nullopt;
    }
    return settle(id, note(found.status, u"new"_s));
}

Resolver::Miss Resolver::note(SecretBox::Status status, const QString& outcome) const {
    return Miss{clock_->now(), status, outcome, 1};
}

void Resolver::miss(SecretBox::Status status, const QString& outcome) {
    for (Miss& earlier : misses_) {
        if (earlier.status == status && earlier.outcome == outcome) {
            ++earlier.times;
            return;
        }
    }
    misses_.append(note(status, outcome));
}

QString Resolver::settle(const QString& id, const std::optional<Miss>& note) {
    if (store_.copy() != id) store_.setCopy(id);
    QStringList lines;
    for (const Miss& m : misses_) lines.append(line(m));
    if (note) lines.append(line(*note));
    if (!lines.isEmpty()) store_.log(lines);
    misses_.clear();
    known_ = id;
    return id;
}

QString Resolver::line(const Miss& miss) {
    QString text = miss.at.toUTC().toString(Qt::ISODate) + u' ' + QString::number(miss.status) +
                   u' ' + miss.outcome;
    if (miss.times >= 2) text += u" \u00D7"_s + QString::number(miss.times);
    return text;
}

std::optional<QString> current() {
    static Resolver resolver(Store::system());
    return resolver.current();
}

QFuture<std::optional<QString>> resolveInBackground() {
    return QtConcurrent::run([] { return current(); });
}

QStringList trouble() {
    const auto settings = applicationSettings();
    return settings ? storedTrouble(*settings) : QStringList{};
}

QString fresh() {
    std::array<unsigned char, 16> bytes{};
    // getrandom draws on the kernel's secure source; a short or failed read
    // falls back on a random UUID, which is also 32 hexadecimal digits.
    if (getrandom(bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()))
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toHex());
    return QUuid::createUuid().toString(QUuid::Id128).toLower();
}

void appendTrouble(QSettings& settings, const QStringList& lines) {
    QStringList log = storedTrouble(settings) + lines;
    if (log.size() > troubleLimit) log = log.mid(log.size() - troubleLimit);
    settings.setValue(QString(troubleKey), log);
    settings.sync();
}

std::unique_ptr<QSettings> applicationSettings() {
    return std::make_unique<QSettings>(JsonSettings::format(), QSettings::UserScope,
                                       QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName());
}

}  // namespace quelt::InstallID
