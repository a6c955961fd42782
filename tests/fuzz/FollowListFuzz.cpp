// The reminders' two readers of outside bytes: the cinema site's follow list
// and the pending-notifications file. Any bytes give a list or nothing,
// never a crash; a pending list read back from its own writing keeps every
// request.
#include "NotificationRequest.h"
#include "reminders/FollowList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)vesk::FollowList::read(bytes);
    using vesk::platform::NotificationRequest;
    const QList<NotificationRequest> requests = NotificationRequest::readPending(bytes);
    if (NotificationRequest::readPending(NotificationRequest::writePending(requests)).size() !=
        requests.size())
        __builtin_trap();
    return 0;
}
