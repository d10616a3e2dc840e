#pragma once

// The number of audio channels that an output can hold, checked wherever a count is set or restored, so that a job
// never starts on one that it could not write.

#include <optional>
#include <string>

#include "core/value/any.h"
#include "core/value/any_dict.h"

/// WAV and AVI headers give the number of channels in 16 bits, and no output holds more.
inline constexpr int kMostChannels = 65535;

/// The message, which names the limit, for a number of channels that no output can hold; none for any other value. A
/// value that is not a number is left to the one that reads it. Such a count is refused with OV_ERR_INVALID_VALUE.
std::optional<std::string> channelCountRefusal(const Any& channels);

/// The first count of channels in the stored state of an audio encoder that no output can hold, or null. The count is
/// "channels" in the state itself, in its "settingsDict" (the raw encoder's form) or in its "settings" dictionary (the
/// default form).
const Any* impossibleStoredChannels(const AnyDict& state);
