#pragma once

#include "core/value/any.h"
#include "core/value/any_vector.h"

/// Makes every preset of the list, and its meta data, the records that they are read as, so that reading the list
/// afterwards never writes to it.
void makePresetRecords(AnyVector& presets);
/// The same for one stored preset.
void makePresetRecord(Any& preset);
