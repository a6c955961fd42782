// The connection model's own sentences for a failed attempt that brings no
// words of its own: every failed attempt says why and what to do.
#pragma once

#include <QString>

namespace vesk::ConnectionSentences {

// The failed phase's status word.
QString notConnected();
// No setup could be fetched, and none is stored.
QString noSetupFetched();
// The service refused the start without a sentence of its own.
QString startNotTaken();
// The tunnel went down on its way up, and the service named no reason.
QString lostOnTheWay();

}  // namespace vesk::ConnectionSentences
