#pragma once

// Velmora, a media transcoding engine. This is the one header that a host or a plug-in needs.

#include "core/base/export.h"
#include "core/base/fourcc.h"
#include "core/base/status.h"
#include "core/base/stream_type.h"
#include "core/media/color.h"
#include "core/media/color_converter.h"
#include "core/media/draw.h"
#include "core/media/frame.h"
#include "core/media/frame_queue.h"
#include "core/media/histogram.h"
#include "core/media/image.h"
#include "core/media/pcm.h"
#include "core/media/pixel_format.h"
#include "pixconv/sr_scaler.h"
