#pragma once

#include "core/value/any.h"

/// Makes stored processing settings, with their points, filters and quality logs, the records that they are read as,
/// so that reading them afterwards writes nothing. A value of another kind stays as it is.
void makeProcessRecords(Any& stored);
