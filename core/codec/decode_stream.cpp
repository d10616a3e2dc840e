/*
 * Keeps the open flag and the last error of a single stream; the video and audio subclasses add
 * only their type.
 */
#include "core/codec/decode_stream.h"

#include "core/base/detail/varargs.h"
#include "core/base/stream_type.h"
#include "core/codec/detail/message_text.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"

DPipeStream::DPipeStream(int type) : _type(type) {}

DPipeStream::~DPipeStream() = default;

int DPipeStream::open() {
  _opened = true;
  return OV_OK;
}

int DPipeStream::close() {
  _opened = false;
  return OV_OK;
}

int DPipeStream::setError(int code) {
  if (code == OV_OK) _errorText.invalidate();
  return _errorCode = code;
}

// Unlike the form without a text, this one replaces the text whatever the code is.
int DPipeStream::setError(int code, const char* format, ...) {
  OV_WITH_VARARGS(format, _errorText = messageText(format, args));
  return _errorCode = code;
}

// Gives an empty string when no text is set, so callers can print it unchecked.
const char* DPipeStream::errorDesc() const { return _errorText.asString(""); }

DPipeVideoStream::DPipeVideoStream() : DPipeStream(OV_STREAM_VIDEO) {}

DPipeVideoStream::~DPipeVideoStream() = default;

DPipeAudioStream::DPipeAudioStream() : DPipeStream(OV_STREAM_AUDIO) {}

DPipeAudioStream::~DPipeAudioStream() = default;
