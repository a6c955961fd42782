#include "NftablesLibrary.h"

#include <nftables/libnftables.h>

#include <dlfcn.h>

namespace vesk::tunnel {

// The library's calls, found by name in the loaded library; their types are
// its header's.
struct NftablesLibrary::Calls {
    decltype(&::nft_ctx_new) newContext = nullptr;
    decltype(&::nft_ctx_free) freeContext = nullptr;
    decltype(&::nft_ctx_output_set_flags) setOutputFlags = nullptr;
    decltype(&::nft_ctx_buffer_output) bufferOutput = nullptr;
    decltype(&::nft_ctx_buffer_error) bufferError = nullptr;
    decltype(&::nft_ctx_get_output_buffer) output = nullptr;
    decltype(&::nft_ctx_get_error_buffer) error = nullptr;
    decltype(&::nft_run_cmd_from_buffer) run = nullptr;
};

namespace {

template <class Call>
bool find(void* handle, const char* name, Call& call) {
    call = reinterpret_cast<Call>(::dlsym(handle, name));
    return call != nullptr;
}

}  // namespace

std::unique_ptr<NftablesLibrary> NftablesLibrary::open() {
    // By its soname, from the system's library folders: the one nft runs on.
    void* handle = ::dlopen("libnftables.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto calls = std::make_unique<Calls>();
    const bool found = find(handle, "nft_ctx_new", calls->newContext) &&
                       find(handle, "nft_ctx_free", calls->freeContext) &&
                       find(handle, "nft_ctx_output_set_flags", calls->setOutputFlags) &&
                       find(handle, "nft_ctx_buffer_output", calls->bufferOutput) &&
                       find(handle, "nft_ctx_buffer_error", calls->bufferError) &&
                       find(handle, "nft_ctx_get_output_buffer", calls->output) &&
                       find(handle, "nft_ctx_get_error_buffer", calls->error) &&
                       find(handle, "nft_run_cmd_from_buffer", calls->run);
    nft_ctx* context = found ? calls->newContext(NFT_CTX_DEFAULT) : nullptr;
    if (!context) {
        ::dlclose(handle);
        return nullptr;
    }
    calls->setOutputFlags(context, NFT_CTX_OUTPUT_JSON);
    // Output and errors go to buffers of the context, never to the
    // service's own standard streams.
    if (calls->bufferOutput(context) != 0 || calls->bufferError(context) != 0) {
        calls->freeContext(context);
        ::dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<NftablesLibrary>(new NftablesLibrary(handle, std::move(calls), context));
}

NftablesLibrary::NftablesLibrary(void* handle, std::unique_ptr<Calls> calls, void* context)
    : handle_(handle), calls_(std::move(calls)), context_(context) {}

NftablesLibrary::~NftablesLibrary() {
    calls_->freeContext(static_cast<nft_ctx*>(context_));
    ::dlclose(handle_);
}

std::optional<QByteArray> NftablesLibrary::json(const QByteArray& command) {
    auto* context = static_cast<nft_ctx*>(context_);
    const int status = calls_->run(context, command.constData());
    // Each read empties its buffer for the next command.
    QByteArray output(calls_->output(context));
    calls_->error(context);
    if (status != 0) return std::nullopt;
    return output;
}

}  // namespace vesk::tunnel
