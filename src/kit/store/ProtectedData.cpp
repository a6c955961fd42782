/*
 * Probes the keychain by looking up the installation identifier and judges the status alone,
 * ignoring the value.
 */
#include "store/ProtectedData.h"

#include "store/InstallID.h"
#include "store/SecretBox.h"

namespace quelt::ProtectedData {

bool isReadable() {
    return SecretBox::lookup(QString(InstallID::keychainAccount)).status !=
           SecretBox::interactionNotAllowed;
}

}  // namespace quelt::ProtectedData
