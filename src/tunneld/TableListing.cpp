/*
 * Lists one firewall table as JSON, choosing between the in-process library and the nft program at
 * each call. list() asks the library unless it is missing or resting; a listing that fails
 * although the table is there starts the rest and goes to nft at once. The resting_ timer is the
 * state that carries this choice from one call to the next.
 */
#include "TableListing.h"

#include "SystemCommand.h"
#include "tunnel/TunnelLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::tunnel {

using namespace Qt::StringLiterals;
using quelt::tunnelLog;

TableListing::TableListing(QString family, QString name, QString nft)
    : family_(std::move(family)),
      name_(std::move(name)),
      nft_(std::move(nft)),
      library_(NftablesLibrary::open()) {}

bool TableListing::byProgram() const {
    return !library_ || (resting_.isValid() && resting_.elapsed() < libraryRestMs);
}

std::optional<QByteArray> TableListing::list() {
    if (byProgram()) return byNft();
    // A timer still valid here has run past its 300 s, since byProgram() was false; clearing it
    // puts the library back in use.
    if (resting_.isValid()) {
        resting_.invalidate();
        qCInfo(tunnelLog) << "nftables library tried again for the firewall's looks";
    }
    bool failed = false;
    std::optional<QByteArray> listed = byLibrary(&failed);
    // A table that is simply absent returns nothing here without starting nft or a rest.
    if (!failed) return listed;
    resting_.start();
    qCWarning(tunnelLog) << "nftables library cannot list the firewall's table; nft lists it"
                         << "for the next" << libraryRestMs / 1000 << "s";
    return byNft();
}

std::optional<QByteArray> TableListing::byLibrary(bool* failed) {
    const QByteArray table = (family_ + u' ' + name_).toLatin1();
    if (std::optional<QByteArray> listed = library_->json("list table " + table)) return listed;
    // A table that is not there fails the listing too; the family's tables
    // tell which it was.
    const std::optional<QByteArray> tables = library_->json("list tables " + family_.toLatin1());
    // Only a tables list that was read and lacks this family and name proves the table absent; no
    // list at all counts as a failure.
    bool there = false;
    for (const QJsonValue& item : QJsonDocument::fromJson(tables.value_or(QByteArray()))
                                      .object()
                                      .value(u"nftables"_s)
                                      .toArray()) {
        const QJsonObject object = item.toObject().value(u"table"_s).toObject();
        there = there || (object.value(u"family"_s).toString() == family_ &&
                          object.value(u"name"_s).toString() == name_);
    }
    *failed = !tables || there;
    return std::nullopt;
}

std::optional<QByteArray> TableListing::byNft() const {
    if (nft_.isEmpty()) return std::nullopt;
    return SystemCommand::run(nft_, {u"-j"_s, u"list"_s, u"table"_s, family_, name_}, 10000);
}

}  // namespace vesk::tunnel
