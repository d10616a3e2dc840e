// The connection matrix of an audio link.

#include <cstring>
#include <string>

#include "core/base/dbg_log.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/stream_path.h"
#include "core/transcode/audio_link.h"
#include "core/transcode/audio_muxer.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/encode_pipe.h"

namespace {

AnyVector sourcesOf(const Any& entry) { return entry.isDict() ? AnyVector(entry) : entry.asVector(); }

int channelOf(const Any& source) { return source.asDict()["channel"].asInt32(); }

}  // namespace

int TransALink::_streamOf(const Any& source) const { return source.asDict().getInt32("stream", _decStream); }

void TransALink::_chooseConnMatrix(const AnyDict& params) {
  _connMatrix = params.getVector("connMatrix");
  if (_verifyConnMatrix()) return;
  ov_dbg()->debug("Using default audio connection matrix");
  AudioMuxer defaults;
  const int channels = encoderOf(*this).getParam("channels").asInt32();
  defaults.init(_decoder, _encoder->audioEncoder(_encStream), channels, nullptr, _decStream);
  defaults.store(_connMatrix);
  _verifyConnMatrix();
}

bool TransALink::_verifyConnMatrix() const {
  if (_connMatrix.empty()) {
    ov_dbg()->debug("Not using audio channel map, it is 0 size, reverting to default audio channel mode.");
    return false;
  }
  const int channels = encoderOf(*this).getParam("channels").asInt32();
  if (channels != _connMatrix.size()) {
    ov_dbg()->debug("Not using audio channel map, it has %d out channels, and encoder has %d.", _connMatrix.size(),
                    channels);
    return false;
  }
  for (int output = 0; output < channels; ++output) {
    const AnyVector sources = sourcesOf(_connMatrix[output]);
    for (int i = 0; i < sources.size(); ++i) {
      if (!_verifySource(sources[i], output, i)) return false;
    }
  }

  ov_dbg()->debug("Audio channel map OK");
  for (int output = 0; output < channels; ++output) {
    std::string line;
    for (const Any& source : sourcesOf(_connMatrix[output])) {
      line += ovFormat("%s[stream:%d, channel:%d]", line.empty() ? "" : " + ", _streamOf(source), channelOf(source));
    }
    ov_dbg()->debug("%i <- %s", output, line.empty() ? "MUTE" : line.c_str());
  }
  return true;
}

bool TransALink::_verifySource(const Any& source, int output, int index) const {
  if (!source.asDict().contains("channel")) {
    ov_dbg()->debug("Invalid channel map at %d, %d%s", output, index, source.isDict() ? ", channel" : "");
    return false;
  }
  const int named = _streamOf(source);
  if (named < 0 || named >= _decoder->nrAudioStreams()) {
    ov_dbg()->debug("Invalid channel map for out channel %d, input stream number (%d)>= nr of input streams(%d)",
                    output, named, _decoder->nrAudioStreams());
    return false;
  }
  // Whichever stream is named, the converter reads the link's own.
  const int channel = channelOf(source);
  for (const int stream : {named, _decStream}) {
    const std::string name = OvStreamPath{OV_STREAM_AUDIO, stream, "channels"}.text();
    const Any channels = _decoder->getParam(name.c_str());
    if (!channels.isInt32()) {
      ov_dbg()->debug("Invalid channel map at %d, %d, , can not get %s", output, index, name.c_str());
      return false;
    }
    if (channel < 0 || channel >= channels.asInt32()) {
      ov_dbg()->debug("Invalid channel map for out channel %d, input channel (%d)>= nr of input cannels(%d)", output,
                      channel, channels.asInt32());
      return false;
    }
  }
  return true;
}

AnyVector TransALink::_getNeededInputStreams(const AnyVector& matrix, AnyVector& selected, bool select) {
  AnyVector streams;
  for (const Any& entry : matrix) {
    for (const Any& source : sourcesOf(entry)) {
      if (!streams.contains(_streamOf(source))) streams.append(_streamOf(source));
    }
  }
  streams.sort();
  for (const Any& stream : streams) {
    if (!select || _decoder->isSelected(OV_STREAM_AUDIO, stream.asInt32())) continue;
    if (_decoder->select(OV_STREAM_AUDIO, stream.asInt32()) != OV_OK) {
      ov_dbg()->error("ALink.open: Can not select stream %d", stream.asInt32());
    } else if (!selected.contains(stream)) {
      selected.append(stream);
    }
  }
  return streams;
}

int TransALink::_filterChannelNr(const AnyVector& streams, int stream, int channel) const {
  const int position = streams.indexOf(stream);
  if (position < 0) return -1;
  for (int i = 0; i < position; ++i) channel += _neededChannels[i].asInt32();
  return channel;
}

AnyVector TransALink::_connMatrixToFilter() const {
  const auto place = [&](const Any& source) {
    return _filterChannelNr(_neededStreams, _streamOf(source), channelOf(source));
  };
  AnyVector result;
  for (const Any& entry : _connMatrix) {
    if (entry.asVector().empty()) {
      result.append(entry.isDict() ? place(entry) : -1);
    } else {
      AnyVector& mix = result.append(AnyVector());
      for (const Any& source : entry.asVector()) mix.append(place(source));
    }
  }
  return result;
}

void TransALink::_muxStreams() {
  _muxBuffer.clear();
  _muxBuffer.count = 0;
  const int width = _muxBuffer.bytesPerSample;
  int firstChannel = 0;
  for (const Any& stream : _neededStreams) {
    const OvPcm* pcm = _decoder->getAudioPtr(stream.asInt32());
    OV_ASSERT(pcm && pcm->bytesPerSample == width && pcm->count <= _muxBuffer.capacity &&
                  firstChannel + pcm->channels <= _muxBuffer.channels,
              "The mux buffer does not fit the streams");
    for (int i = 0; i < pcm->count; ++i) {
      std::memcpy(_muxBuffer.ptr(i) + firstChannel * width, pcm->ptr(i), pcm->samples2bytes(1));
    }
    firstChannel += pcm->channels;
    _muxBuffer.count = pcm->count;
  }
}
