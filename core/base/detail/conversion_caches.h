#pragma once

/// Joins the threads that the conversion engine keeps for its next conversions, and frees the memory that they share.
/// Conversions that run meanwhile keep what they hold. The conversion engine defines it; the library calls it when it
/// stops.
void releaseIdleConversions();
