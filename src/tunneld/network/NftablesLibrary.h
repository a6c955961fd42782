// The system's nftables library (libnftables, Debian's package
// `libnftables1`, which nft itself runs on), used in the service's own
// process: a look at the firewall starts no program.
//
// It is loaded when first asked for, not linked: a machine without
// nftables still runs the service, whose tunnel is then held by its
// routing rules alone. Commands run over the library's own netlink socket,
// in the service's network namespace; their output is nft's JSON.
#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

namespace vesk::tunnel {

class NftablesLibrary {
public:
    // The library and one context of it; nothing when the library cannot be
    // loaded or lacks what is used here.
    static std::unique_ptr<NftablesLibrary> open();
    ~NftablesLibrary();
    NftablesLibrary(const NftablesLibrary&) = delete;
    NftablesLibrary& operator=(const NftablesLibrary&) = delete;

    // Runs one command (nft's syntax), its output as JSON; nothing when it
    // failed (a table that is not there too).
    std::optional<QByteArray> json(const QByteArray& command);

private:
    struct Calls;
    NftablesLibrary(void* handle, std::unique_ptr<Calls> calls, void* context);

    void* handle_;
    std::unique_ptr<Calls> calls_;
    void* context_;
};

}  // namespace vesk::tunnel
