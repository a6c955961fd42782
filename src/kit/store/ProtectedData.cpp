#include "ProtectedData.h"

#include "InstallID.h"
#include "SecretBox.h"

namespace quelt::ProtectedData {

bool isReadable() {
    return SecretBox::lookup(QString(InstallID::keychainAccount)).status != SecretBox::interactionNotAllowed;
}

}  // namespace quelt::ProtectedData
