#include "base/CancelToken.h"

namespace quelt {

CancelToken::CancelToken() = default;

}  // namespace quelt
