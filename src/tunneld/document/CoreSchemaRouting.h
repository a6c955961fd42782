// The rest of the core's document in the schema: routing (rules and
// balancers), DNS, policy levels, the two observatories and the log.
#pragma once

#include "CoreSchemaFields.h"

namespace vesk::tunnel::CoreSchema {

void routing(Fields& f);
void dns(Fields& f);
void policy(Fields& f);
void observatory(Fields& f);
void burstObservatory(Fields& f);
void logSection(Fields& f);

}  // namespace vesk::tunnel::CoreSchema
