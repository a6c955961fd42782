// One installed catalogue game: where it was found, its local pictures, how
// to start it and the folders its programs live in.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace quelt {

struct FoundGame {
    // How the game is started. Programs and bundles take argument lists,
    // never a shell line.
    class Launch {
    public:
        // A URL to open ("steam://rungameid/" and the Steam id).
        static Launch url(QString url) { return Launch(Url{std::move(url)}); }
        // An executable to run with its arguments (the Riot Client, the
        // flatpak program of a Flatpak Steam).
        static Launch program(QString path, QStringList arguments) {
            return Launch(Program{std::move(path), std::move(arguments)});
        }
        // An application to open with its arguments (Battle.net, or the
        // game's own bundle).
        static Launch app(QString path, QStringList arguments) {
            return Launch(App{std::move(path), std::move(arguments)});
        }

        bool isUrl() const { return std::holds_alternative<Url>(value_); }
        bool isProgram() const { return std::holds_alternative<Program>(value_); }
        bool isApp() const { return std::holds_alternative<App>(value_); }
        // The URL, or the program's or application's path.
        QString target() const {
            return std::visit([](const auto& v) { return v.target; }, value_);
        }
        // Empty for a URL.
        QStringList arguments() const {
            if (const auto* p = std::get_if<Program>(&value_)) return p->arguments;
            if (const auto* a = std::get_if<App>(&value_)) return a->arguments;
            return {};
        }
        bool operator==(const Launch&) const = default;

    private:
        struct Url {
            QString target;
            bool operator==(const Url&) const = default;
        };
        struct Program {
            QString target;
            QStringList arguments;
            bool operator==(const Program&) const = default;
        };
        struct App {
            QString target;
            QStringList arguments;
            bool operator==(const App&) const = default;
        };
        using Value = std::variant<Url, Program, App>;
        explicit Launch(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    QString id;
    QString source;  // "steam", "riot", "bnet", "roblox" or "app"
    std::optional<QString> header;
    std::optional<QString> hero;
    std::optional<QString> cover;
    std::optional<QString> logo;
    Launch launch = Launch::url({});
    QStringList folders;  // each ends in "/"

    bool operator==(const FoundGame&) const = default;
};

}  // namespace quelt
