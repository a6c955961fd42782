// The lock's rules and routes put back in one step, in the service's own
// process. What stands is read from the kernel first and compared with what
// the lock wants, field by field: a rule the lock wants that stands equal
// is left alone, so it is never away, not even for a moment; one missing is
// added in place; a route or next hop that stands otherwise (a default
// replaced, a next hop moved to another device) is replaced by the lock's;
// and whatever else stands where the service's own stand (a rule of one of
// its priorities with other selectors, another route in one of its tables)
// is deleted. Nothing is held unreachable meanwhile and no program is
// started. The answer says whether all stood already, or was put back.
//
// The lock is given as its typed records (RoutingRecords), each written
// as the kernel's own request (RoutingMessages).
#pragma once

#include "PolicyRoutes.h"
#include "RoutingRecords.h"

#include <QList>

namespace vesk::tunnel::LockPutBack {

enum class Answer {
    standing,  // all the lock wants stood, equal, and nothing else in its place
    putBack,   // it did not, and stands now
    failed,    // the kernel could not be asked, or refused a request
};

// `wanted`: the rules and routes of the plan's tables (and the next hops)
// that must stand. Every rule of the plan's priorities and every route of
// its tables in the families asked (IPv6 too when `ipv6`) is the
// service's own: whatever of them is not wanted goes.
Answer putBack(const RoutePlan& plan, const QList<RoutingRecord>& wanted, bool ipv6);

}  // namespace vesk::tunnel::LockPutBack
