#pragma once

#include <string>

#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/factory.h"

/// What OvDecFactory::restoreDecoder gives, with the reason when the decoder refused a value of the state.
struct RestoredDecoder {
  CodecPtr<OvDecodePipe> decoder;
  std::string refusal;  ///< Empty unless the state holds a value that the decoder does not take.
};

/// OvDecFactory::restoreDecoder, telling a state that the decoder refuses from a file that does not open.
RestoredDecoder restoreDecoderFrom(const Any& file, const AnyDict& state, OvFileOpenCb* callback);
