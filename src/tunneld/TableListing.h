// The firewall's table listed as it stands, in nft's JSON: through the
// system's nftables library in the service's own process, which starts no
// program, or through the nft program where the library is missing or
// cannot list. A library that loads but whose listings fail would make
// every look find the table gone: the keeper would write it, its write's
// news would wake the next look, and so on for good. So a failed listing
// is asked once more what it means: the library's list of the family's
// tables tells a table that is not there from a library that cannot list;
// one that cannot is left for a while, nft listing meanwhile.
#pragma once

#include "NftablesLibrary.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>

namespace vesk::tunnel {

class TableListing {
public:
    // The table `family` `name`, listed through the library, or the nft
    // program at `nft` (none when empty).
    TableListing(QString family, QString name, QString nft);

    // The table as it stands; nothing when it is not there or cannot be
    // listed.
    std::optional<QByteArray> list();
    // Whether listings start the nft program now (each a process).
    bool byProgram() const;

    // How long a library that could not list is left before it is tried
    // again.
    static constexpr int libraryRestMs = 5 * 60 * 1000;

private:
    std::optional<QByteArray> byLibrary(bool* failed);
    std::optional<QByteArray> byNft() const;

    QString family_;
    QString name_;
    QString nft_;
    std::unique_ptr<NftablesLibrary> library_;
    // Since when the library is left; invalid while it lists.
    QElapsedTimer resting_;
};

}  // namespace vesk::tunnel
