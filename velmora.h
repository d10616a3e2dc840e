#pragma once

// Velmora, a media transcoding engine. This is the one header that a host or a plug-in needs.

#include "core/base/export.h"
#include "core/base/fourcc.h"
#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "pixconv/sr_scaler.h"
