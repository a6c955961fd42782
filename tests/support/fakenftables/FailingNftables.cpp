// A stand-in for the system's nftables library (libnftables.so.1) that loads
// and makes its contexts, but whose every command fails: a library that
// cannot list, as a broken or mismatched build of it would. The tunnel
// service's tests put it over the system's library in the service's own
// mount namespace (the fake core's --open-tun-device mode).
#include <nftables/libnftables.h>

namespace {

struct Context {
    char empty[1] = {0};
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) nft_ctx* nft_ctx_new(uint32_t) {
    return reinterpret_cast<nft_ctx*>(new Context);
}

__attribute__((visibility("default"))) void nft_ctx_free(nft_ctx* context) {
    delete reinterpret_cast<Context*>(context);
}

__attribute__((visibility("default"))) void nft_ctx_output_set_flags(nft_ctx*, unsigned int) {}

__attribute__((visibility("default"))) int nft_ctx_buffer_output(nft_ctx*) {
    return 0;
}

__attribute__((visibility("default"))) int nft_ctx_buffer_error(nft_ctx*) {
    return 0;
}

__attribute__((visibility("default"))) const char* nft_ctx_get_output_buffer(nft_ctx* context) {
    return reinterpret_cast<Context*>(context)->empty;
}

__attribute__((visibility("default"))) const char* nft_ctx_get_error_buffer(nft_ctx* context) {
    return reinterpret_cast<Context*>(context)->empty;
}

__attribute__((visibility("default"))) int nft_run_cmd_from_buffer(nft_ctx*, const char*) {
    return -1;
}

}  // extern "C"
