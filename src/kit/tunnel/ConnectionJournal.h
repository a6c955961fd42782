// A bounded, in-memory journal of connection events, one short Russian line
// each, that the user can share as one text. Nothing is kept on disk.
//
// Never record a core configuration, a share link, a subscription link or any
// other secret here: callers pass node names, reasons and notes only. The
// blanking of long letter-and-digit runs (keys, tokens) is a second line of
// defence, not the first.
#pragma once

#include "service/ClientIdentity.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <mutex>
#include <variant>

namespace quelt {

class ConnectionJournal final {
public:
    struct Entry {
        QDateTime at;
        QString text;  // made by describe() when the entry was added

        bool operator==(const Entry&) const = default;
    };

    class Event {
    public:
        struct Connected {
            QString node;
            int ms = 0;
            bool operator==(const Connected&) const = default;
        };
        struct Failed {
            QString reason;
            bool operator==(const Failed&) const = default;
        };
        struct ServerPicked {
            QString server;
            bool operator==(const ServerPicked&) const = default;
        };
        struct ProfileRefreshed {
            bool ok = false;
            bool operator==(const ProfileRefreshed&) const = default;
        };
        struct Note {
            QString text;
            bool operator==(const Note&) const = default;
        };
        struct Started {
            bool operator==(const Started&) const = default;
        };
        struct Stopped {
            bool operator==(const Stopped&) const = default;
        };
        struct NoNetwork {
            bool operator==(const NoNetwork&) const = default;
        };
        using Value = std::variant<Connected, Failed, ServerPicked, ProfileRefreshed, Note, Started,
                                   Stopped, NoNetwork>;

        static Event connected(QString node, int ms) {
            return Event{Connected{std::move(node), ms}};
        }
        static Event failed(QString reason) { return Event{Failed{std::move(reason)}}; }
        static Event serverPicked(QString server) { return Event{ServerPicked{std::move(server)}}; }
        static Event profileRefreshed(bool ok) { return Event{ProfileRefreshed{ok}}; }
        static Event note(QString text) { return Event{Note{std::move(text)}}; }
        static Event started() { return Event{Started{}}; }
        static Event stopped() { return Event{Stopped{}}; }
        static Event noNetwork() { return Event{NoNetwork{}}; }

        const Value& value() const { return value_; }
        bool operator==(const Event&) const = default;

    private:
        explicit Event(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    // At least one entry is kept, whatever the limit asked for.
    explicit ConnectionJournal(int limit);

    ConnectionJournal(const ConnectionJournal&) = delete;
    ConnectionJournal& operator=(const ConnectionJournal&) = delete;

    // The process's journal, limit 200.
    static ConnectionJournal& shared();

    int limit() const { return limit_; }

    // Appends the event's line; the oldest entries go beyond the limit.
    void add(const Event& event, const QDateTime& at);
    // A copy, oldest first.
    QList<Entry> all() const;
    void clear();

    // Three heading lines (product, time taken, the client's User-Agent), an
    // empty line, then one "time  text" line per entry, or a line saying there
    // is none. Dates are written in the locale, calendar and time zone given.
    QString share(const ClientIdentity& identity, const QDateTime& now, const QTimeZone& timeZone,
                  const QLocale& locale, const QCalendar& calendar = QCalendar()) const;

    // The event's line, outside texts cleaned: line feeds become spaces, runs
    // of 16 or more of A-Z a-z 0-9 _ - become "…", blanks are trimmed and 160
    // characters kept.
    static QString describe(const Event& event);

private:
    static constexpr int sharedLimit = 200;

    mutable std::mutex lock_;
    QList<Entry> entries_;
    const int limit_;
};

}  // namespace quelt
