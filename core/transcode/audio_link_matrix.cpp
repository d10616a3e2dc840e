// The connection matrix of an audio link.

#include <cstring>
#include <string>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/stream_path.h"
#include "core/transcode/audio_link.h"
#include "core/transcode/audio_muxer.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/encode_pipe.h"

namespace {

// An entry is either one source dictionary or a vector of them, and this gives both the same
// shape, so that callers can loop over the sources. A muted output gives an empty vector and its
// loop does not run.
AnyVector sourcesOf(const Any& entry) { return entry.isDict() ? AnyVector(entry) : entry.asVector(); }

int channelOf(const Any& source) { return source.asDict()["channel"].asInt32(); }

/// One entry for each output channel, with the input channels that it takes: "[0 <- 7, 1 <- 0 + 1:2, 2 <- none]",
/// where 1:2 is channel 2 of stream 1.
std::string matrixText(const AnyVector& matrix) {
  std::string text;
  for (int output = 0; output < matrix.size(); ++output) {
    std::string sources;
    for (const Any& source : sourcesOf(matrix[output])) {
      const AnyDict& fields = source.asDict();
      // Maps that were refused are printed too, so a source whose channel is missing or not an
      // integer shows as "?" instead of a number that nobody gave.
      const std::string channel = fields["channel"].isInt32() ? std::to_string(channelOf(source)) : "?";
      const std::string stream = fields["stream"].isInt32() ? std::to_string(fields["stream"].asInt32()) + ":" : "";
      sources += (sources.empty() ? "" : " + ") + stream + channel;
    }
    text += ovFormat("%s%d <- %s", output == 0 ? "" : ", ", output, sources.empty() ? "none" : sources.c_str());
  }
  return "[" + text + "]";
}

}  // namespace

// A source that names no stream belongs to the link's own one.
int TransALink::_streamOf(const Any& source) const { return source.asDict().getInt32("stream", _decStream); }

// Keeps the host's map when _connMatrixProblem finds nothing against it, and otherwise overwrites
// it with the default that AudioMuxer builds for this decoder stream and encoder.
void TransALink::_chooseConnMatrix(const AnyDict& params) {
  _connMatrix = params.getVector("connMatrix");
  const std::string problem = _connMatrixProblem();
  if (problem.empty()) return _logConnMatrix();
  // A host that gives a map would otherwise get other channels than it asked for, without a word.
  if (!_connMatrix.empty() && !std::exchange(_connMatrixRefused, true)) {
    // An empty map is replaced without a warning and leaves the flag alone. The exchange sets the
    // flag at the first refusal, so that later ones stay quiet while it is set.
    ov_log()->warning(
        "The audio channel map %s for output stream %d is not used, as %s; the default map is used instead.",
        matrixText(_connMatrix).c_str(), _encStream, problem.c_str());
  }
  ov_dbg()->debug("Using default audio connection matrix");
  AudioMuxer defaults;
  const int channels = encoderOf(*this).getParam("channels").asInt32();
  // The null matrix makes the muxer build its default, and passing _decStream ties that default to
  // the link's stream instead of the first selected one.
  defaults.init(_decoder, _encoder->audioEncoder(_encStream), channels, nullptr, _decStream);
  defaults.store(_connMatrix);
  _verifyConnMatrix();
}

bool TransALink::_verifyConnMatrix() const {
  if (!_connMatrixProblem().empty()) return false;
  _logConnMatrix();
  return true;
}

void TransALink::_logConnMatrix() const {
  ov_dbg()->debug("Audio channel map OK");
  for (int output = 0; output < _connMatrix.size(); ++output) {
    std::string line;
    for (const Any& source : sourcesOf(_connMatrix[output])) {
      line += ovFormat("%s[stream:%d, channel:%d]", line.empty() ? "" : " + ", _streamOf(source), channelOf(source));
    }
    ov_dbg()->debug("%i <- %s", output, line.empty() ? "MUTE" : line.c_str());
  }
}

// Returns the first problem found, worded as a clause because _chooseConnMatrix puts it after "is
// not used, as". An empty text means that the map fits, so each failing branch must return some
// words.
std::string TransALink::_connMatrixProblem() const {
  if (_connMatrix.empty()) {
    ov_dbg()->debug("Not using audio channel map, it is 0 size, reverting to default audio channel mode.");
    return "it is empty";
  }
  const int channels = encoderOf(*this).getParam("channels").asInt32();
  // The sizes must be equal before the loop below, which indexes the map by the encoder's channel
  // numbers.
  if (channels != _connMatrix.size()) {
    ov_dbg()->debug("Not using audio channel map, it has %d out channels, and encoder has %d.", _connMatrix.size(),
                    channels);
    return ovFormat("it has %d output channels and the encoder %d", _connMatrix.size(), channels);
  }
  for (int output = 0; output < channels; ++output) {
    const AnyVector sources = sourcesOf(_connMatrix[output]);
    for (int i = 0; i < sources.size(); ++i) {
      if (std::string problem = _sourceProblem(sources[i], output, i); !problem.empty()) return problem;
    }
  }
  return "";
}

std::string TransALink::_sourceProblem(const Any& source, int output, int index) const {
  if (!source.asDict().contains("channel")) {
    ov_dbg()->debug("Invalid channel map at %d, %d%s", output, index, source.isDict() ? ", channel" : "");
    return ovFormat("output channel %d has a source without an input channel", output);
  }
  const int named = _streamOf(source);
  // The stream number is checked first, as the parameter path below is built from it.
  if (named < 0 || named >= _decoder->nrAudioStreams()) {
    ov_dbg()->debug("Invalid channel map for out channel %d, input stream number (%d)>= nr of input streams(%d)",
                    output, named, _decoder->nrAudioStreams());
    return ovFormat("output channel %d takes input stream %d, and the input has %d", output, named,
                    _decoder->nrAudioStreams());
  }
  // Whichever stream is named, the converter reads the link's own.
  const int channel = channelOf(source);
  // A channel must exist in both streams. With channel 4 of stream 1, which has 6 channels, and an
  // own stream of 2, the first pass accepts 4 < 6 and the second refuses 4 >= 2. If both are the
  // same stream, the check merely runs twice.
  for (const int stream : {named, _decStream}) {
    const std::string name = OvStreamPath{OV_STREAM_AUDIO, stream, "channels"}.text();
    const Any channels = _decoder->getParam(name.c_str());
    if (!channels.isInt32()) {
      ov_dbg()->debug("Invalid channel map at %d, %d, , can not get %s", output, index, name.c_str());
      return ovFormat("the input does not tell its %s", name.c_str());
    }
    if (channel < 0 || channel >= channels.asInt32()) {
      ov_dbg()->debug("Invalid channel map for out channel %d, input channel (%d)>= nr of input cannels(%d)", output,
                      channel, channels.asInt32());
      return ovFormat("output channel %d takes input channel %d, and the input has %d", output, channel,
                      channels.asInt32());
    }
  }
  return "";
}

// Collects each stream number once and sorts them: a matrix that names the streams 2, 0 and 2
// gives [0, 2]. A stream that can not be selected is logged but stays in the result.
AnyVector TransALink::_getNeededInputStreams(const AnyVector& matrix, AnyVector& selected, bool select) {
  AnyVector streams;
  for (const Any& entry : matrix) {
    for (const Any& source : sourcesOf(entry)) {
      if (!streams.contains(_streamOf(source))) streams.append(_streamOf(source));
    }
  }
  streams.sort();
  for (const Any& stream : streams) {
    // A stream that was selected before is not added to `selected`, so that the deselecting in
    // `close` leaves it as it was.
    if (!select || _decoder->isSelected(OV_STREAM_AUDIO, stream.asInt32())) continue;
    if (_decoder->select(OV_STREAM_AUDIO, stream.asInt32()) != OV_OK) {
      ov_dbg()->error("ALink.open: Can not select stream %d", stream.asInt32());
    } else if (!selected.contains(stream)) {
      selected.append(stream);
    }
  }
  return streams;
}

// Adds up the channels of the streams listed before this one. With streams [0, 2] of 6 and 2
// channels, channel 1 of stream 2 is at 6 + 1 = 7. _neededChannels must have the same order as
// `streams`.
int TransALink::_filterChannelNr(const AnyVector& streams, int stream, int channel) const {
  const int position = streams.indexOf(stream);
  if (position < 0) return -1;
  for (int i = 0; i < position; ++i) channel += _neededChannels[i].asInt32();
  return channel;
}

// A single source becomes a plain number, a muted output -1 and a mix a vector. With one needed
// stream, the entries {channel 1}, [] and [{channel 0}, {channel 1}] become 1, -1 and [0, 1].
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
    // The copy below checks no bounds, so the sample width, the sample count and the channels used
    // so far must all fit the buffer first.
    OV_ASSERT(pcm && pcm->bytesPerSample == width && pcm->count <= _muxBuffer.capacity &&
                  firstChannel + pcm->channels <= _muxBuffer.channels,
              "The mux buffer does not fit the streams");
    for (int i = 0; i < pcm->count; ++i) {
      // Copies one sample of all the stream's channels at once. With 4-byte samples, a mono stream
      // behind a stereo one lands at byte 8 of each 12-byte group.
      std::memcpy(_muxBuffer.ptr(i) + firstChannel * width, pcm->ptr(i), pcm->samples2bytes(1));
    }
    firstChannel += pcm->channels;
    _muxBuffer.count = pcm->count;
  }
}
