// The reader behind the core's schema: one object of the document read
// member by member against a shape (the schema's function for that place),
// and the object written for the core from what it took.
#pragma once

#include "LocalAddress.h"
#include "PrepareFailure.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstddef>
#include <initializer_list>
#include <optional>

namespace vesk::tunnel::CoreSchema {

struct Reading {
    bool placeholdersAllowed = false;  // outbounds may be share-link placeholders
    // An outbound made from a share link: its writer wrote the link, not the
    // document, so a refusal names a place only inside what the link brought
    // as JSON ("extra"), and otherwise the member alone.
    bool link = false;
    // The machine's own names and addresses and those the document's
    // "dns.hosts" answers for.
    LocalAddress::Names names;
    // The first refusal, as worded where it was found.
    std::optional<PrepareFailure::Kind> failureKind;
    QString failureText;

    bool failed() const { return failureKind.has_value(); }
    void refuse(const QString& text, PrepareFailure::Kind kind = PrepareFailure::Kind::refused) {
        if (failed()) return;
        failureKind = kind;
        failureText = text;
    }
    // A place of the document as a refusal names it.
    QString shown(const QString& path) const;
};

// A member's name as the document spells it and the name it is written under.
struct Name {
    QStringView read;
    QStringView written;
    // A name written out: its length is known where it is written, not
    // counted at every reading.
    template <std::size_t size>
    Name(const char16_t (&name)[size]) : read(name, qsizetype(size) - 1), written(read) {}
    Name(QStringView readAs, QStringView writtenAs) : read(readAs), written(writtenAs) {}
};

enum class Files { refused, dropped };

class Fields;
// What an object of one place may hold: reads it into the Fields it is given.
using Shape = void (*)(Fields&);

// Entries of the core's domain and address lists that load a list from a
// file beside the core.
bool namesFile(const QString& entry);

// One object of the document, read into the object written for the core.
// Every member the shape reads is declared; what is left at finish() is
// refused. After the first refusal every reading does nothing.
//
// Member names are the schema's own texts, which outlive every reading.
// Where the object holds only what the shape keeps as it stands, the object
// written is the document's own, shared; a copy is made from the first
// member written otherwise. Places are spelled out only for a refusal.
class Fields {
public:
    Fields(QJsonObject in, QString place, Reading& reading)
        : in_(std::move(in)), place_(std::move(place)), reading_(reading) {}
    // The object under `name` of `parent`, or its entry `index` of a list.
    Fields(QJsonObject in, const Fields& parent, QStringView name, qsizetype index,
           Reading& reading)
        : in_(std::move(in)), parent_(&parent), name_(name), index_(index), reading_(reading) {}

    Reading& reading() { return reading_; }
    // The place of the member `name` here, as a refusal names it.
    QString placeOf(QStringView name) const;

    // The document's value under `name`, the member declared; nothing when
    // absent or null (the core reads null as absent) or after a refusal.
    std::optional<QJsonValue> take(QStringView name);
    // Writes `value` for the core under `name`.
    void put(QStringView name, const QJsonValue& value);
    // Writes the document's own `value` of `name` as it stands.
    void keep(QStringView name, const QJsonValue& value);
    // The document's value of `name.read`, written under `name.written`.
    void write(Name name, const QJsonValue& value);

    void refuseKind(QStringView name);
    void refuseValue(QStringView name, const QString& value);

    void text(Name name);

    // A list of texts.
    void list(Name name);

    // One text or a list of texts, as the core's string lists take.
    void textOrList(Name name);

    // One of `values`, letter case aside as the core compares; written as
    // the schema spells it.
    void choice(Name name, std::initializer_list<QStringView> values);

    // A list of choices.
    void choices(Name name, std::initializer_list<QStringView> values);

    void integer(Name name, qint64 lowest = -(qint64(1) << 53), qint64 highest = qint64(1) << 53);

    void integers(Name name);

    void port(Name name) { integer(name, 0, 65535); }

    void number(Name name);

    void boolean(Name name);

    void booleanOrInteger(Name name);

    // A text or an integer: ports and port lists, ranges, durations.
    void textOrInteger(Name name);

    // A range: an integer, a text "from-to", or an object of the two.
    void range(Name name);

    void object(Name name, Shape shape);

    // A list of objects of one shape; an entry whose lists came from files
    // only is left out.
    void objects(Name name, Shape shape);

    // An object whose member names are data (headers, attributes): each
    // value a text, or with `lists` a text or a list of texts.
    void textMap(Name name, bool lists = false);

    // The core's domain or address rules: a text of entries split at "," or
    // a list, written as a list. An entry read from a file is refused, or
    // left out; a list that came from files only takes this object with it.
    void geoList(Name name, Files files);

    // A server's address: a host name or an IP address, never a Unix socket
    // nor this machine. A server on the local network may be the user's own.
    void address(Name name);

    // Where all of an outbound's traffic goes: "host:port", ":port" or a
    // host; not this machine nor its network.
    void redirect(Name name);

    // A DNS server: an address or a URL ("https://host/dns-query",
    // "tcp+local://host:53"); "localhost" as the system's own resolver where
    // `keyword` allows it.
    void dnsServer(Name name, bool keyword);

    bool dnsServerAllowed(const QString& place, const QString& text, bool keyword);

    // The URL the core probes an outbound with: http or https, not this
    // machine nor its network.
    void probeUrl(Name name);

    // The ECH keys of a TLS entrance: the keys themselves, or a DNS server
    // the core asks for them ("https://host/dns-query", "name+udp://host"),
    // not this machine nor its network.
    void echConfigList(Name name);

    // Read so that the document may hold it, never written: the service
    // writes it itself, or it does nothing without what the service leaves
    // out.
    void ignored(Name name) { take(name.read); }

    // A member whose presence, exactly so spelled, leaves this entry out.
    void dropsEntry(Name name);

    // Refuses every member the shape did not read; the object written.
    QJsonObject finish();

    bool dropped() const { return dropped_; }
    // Whether finish() wrote anything but the document's own object.
    bool changed() const { return copied_; }
    const QJsonObject& in() const { return in_; }
    // The place of this object, as a refusal names it.
    QString place() const;

private:
    // The places in the document.
    QString path() const;
    QString pathOf(QStringView name) const;
    static std::optional<QStringView> chosen(const QString& value,
                                             std::initializer_list<QStringView> values);

    static std::optional<qint64> integerOf(const QJsonValue& value, qint64 lowest, qint64 highest);

    void refuseAddress(QStringView name, const QString& text);
    // Whether `host` leads to `nearest` or nearer, and how.
    std::optional<LocalAddress::Names::Found> local(QStringView host,
                                                    LocalAddress::Reach nearest) const;
    void refuseLocal(const QString& place, const QString& text,
                     const LocalAddress::Names::Found& found);
    // The written object from here on a copy: what was kept so far goes in.
    void copy();
    bool declared(QStringView name) const;
    // Where `name` stands among the document's members, or -1.
    qsizetype indexOf(QStringView name);

    QJsonObject in_;
    // The document's member names in its order, read at the first lookup:
    // comparing with a few names costs less than a lookup in the object
    // for every member the shape reads.
    QVarLengthArray<QString, 8> names_;
    bool namesRead_ = false;
    QString place_;
    const Fields* parent_ = nullptr;
    QStringView name_;
    qsizetype index_ = -1;
    Reading& reading_;
    QVarLengthArray<QStringView, 24> declared_;
    qsizetype present_ = 0;  // declared members the document holds
    QVarLengthArray<QStringView, 16> kept_;
    bool copied_ = false;
    QJsonObject out_;
    bool dropped_ = false;
};

}  // namespace vesk::tunnel::CoreSchema
