// The shared setup file "profile.json" in the app group's folder, an opaque
// text written whole and atomically, together with the group's connection
// settings: the pinned entrance, the games switch and the bypass lists.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>
#include <variant>

namespace quelt::ProfileBox {

inline constexpr auto fileName = QLatin1StringView("profile.json");

class Failure {
public:
    enum class Kind { noContainer, empty };

    static Failure noContainer() { return Failure(Kind::noContainer); }
    static Failure empty() { return Failure(Kind::empty); }

    Kind kind() const { return kind_; }
    // "нет общего контейнера группы group.app.quelt.mobile" or
    // "настройка не записана", localised.
    QString errorDescription() const;

    bool operator==(const Failure&) const = default;

private:
    explicit Failure(Kind kind) : kind_(kind) {}
    Kind kind_;
};

// The file system's own reason why the file could not be written or removed.
struct FileError {
    QString description;

    bool operator==(const FileError&) const = default;
};

using WriteError = std::variant<Failure, FileError>;
QString errorDescription(const WriteError& error);

std::expected<QUrl, Failure> url();

// Replaces the file whole (created 0600), or leaves the old one.
std::expected<void, WriteError> write(const QString& text);

// The file's text; `empty` when it is missing, unreadable, empty or not UTF-8.
std::expected<QString, Failure> read();

bool exists();

// Removes the file when there is one, then unpins the entrance; the other
// settings stay.
std::expected<void, WriteError> clear();

// "entrance.pinned": an empty text reads as nothing; nothing is stored as
// the empty text.
std::optional<QString> pinnedEntrance();
void setPinnedEntrance(const std::optional<QString>& id);

// "games.on": true unless a boolean false is stored.
bool gamesOn();
void setGamesOn(bool on);

// "bypass.groups" and "bypass.custom": lists of texts, empty unless a list
// of texts is stored.
QStringList bypassGroups();
void setBypassGroups(const QStringList& ids);
QStringList bypassCustom();
void setBypassCustom(const QStringList& sites);

// The chosen built-in groups' domains, then the typed sites, each once.
QStringList bypassDomains();

}  // namespace quelt::ProfileBox
