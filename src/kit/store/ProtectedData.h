// Whether the keychain can be read at this moment.
#pragma once

namespace quelt::ProtectedData {

// False only while the keychain refuses to be read (locked); true whatever
// else it answers, a missing "install-id" item included.
bool isReadable();

}  // namespace quelt::ProtectedData
