#pragma once

/// Lets debug_trace and debug_trace1 print. The debug log turns this on while its target is "dbgout".
void setDebugOutputEnabled(bool enabled);
