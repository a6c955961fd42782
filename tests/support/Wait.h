// Waiting in a test with the event loop running: until a condition holds,
// or for the work already posted to be delivered.
#pragma once

#include <QtCore/qtestsupport_core.h>
#include <QCoreApplication>

#include <utility>

namespace quelt::test {

// Runs the event loop until `condition` holds; false when it still does not
// after `timeoutMs`. A deadline, not a pause: a passing wait returns as soon
// as the condition holds, so the default is generous enough for a loaded
// machine running the tests two a core.
template <class Condition>
bool waitFor(Condition&& condition, int timeoutMs = 30000) {
    return QTest::qWaitFor(std::forward<Condition>(condition), timeoutMs);
}

// Delivers what is already posted, without waiting for anything to come.
// Several rounds, not one: delivering a posted event or resuming a coroutine
// may post more (the next step of a chain, a resumption queued by the one
// before), and a test that checks what did or did not happen after it must
// see the whole chain ran. It never sleeps: a timer not yet due stays
// pending.
inline void settle() {
    for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
}

}  // namespace quelt::test
