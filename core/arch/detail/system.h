#pragma once

#include <cstdint>
#include <string>

unsigned currentProcessId();

/// Bits that others cannot predict. The host's `rand` state is not touched.
uint64_t systemRandom();

/// The value of an environment variable; null when it is unset or empty.
const char* environmentValue(const char* name);

/// The home folder that the user database gives this account; empty when it has none.
std::string accountHomeFolder();
