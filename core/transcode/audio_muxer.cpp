/*
 * Builds and edits the matrix that tells which input channels feed each encoder channel. `init`
 * has to come first: it notes the source codec, the encoder's name and both channel counts, from
 * which setPassthrough derives the default connections. The other methods then read or change that
 * same matrix, and the default is itself built through `connect`.
 */
#include "core/transcode/audio_muxer.h"

#include "core/base/dbg_log.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/channel_count.h"
#include "core/codec/encoder.h"
#include "core/codec/stream_path.h"
#include "core/transcode/detail/channel_defaults.h"

namespace {

// Takes the lowest selected number, or -1 when none is selected, which `init` turns into an error.
int firstSelectedAudioStream(const OvDecodePipe& decoder) {
  for (int stream = 0; stream < decoder.nrAudioStreams(); ++stream) {
    if (decoder.isSelected(OV_STREAM_AUDIO, stream)) return stream;
  }
  return -1;
}

}  // namespace

int AudioMuxer::init(OvDecodePipe* dp, OvAudioEncoder* enc, int outChannels, const AnyVector* matrix, int decStream) {
  _matrix.clear();
  _decoder = dp;
  if (!dp || !enc) {
    ov_dbg()->error("[AudioMuxer]::init - error no decoder or encoder");
    return OV_ERR_FAILED;
  }
  _decStream = decStream != -1 ? decStream : firstSelectedAudioStream(*dp);
  if (_decStream == -1) {
    ov_dbg()->error("[AudioMuxer]::init - error no decoder stream selected");
    return OV_ERR_FAILED;
  }

  _sourceCodec = _getDecParam("codec");
  _encoderName = enc->name();
  _inChannels = _getDecParam("channels").asInt32();
  // An encoder of a plug-in may take any count, and the matrix has an entry for each channel.
  if (outChannels > kMostChannels) {
    ov_dbg()->error("[AudioMuxer]::init - %s", channelCountRefusal(outChannels)->c_str());
    return OV_ERR_INVALID_VALUE;
  }
  _outChannels = outChannels;
  if (!matrix) {
    setPassthrough();
  } else if (matrix->size() == outChannels) {
    _matrix = *matrix;
  } else {
    ov_dbg()->error("[AudioMuxer]::init - error nr out channels is %d, and conn marix size is %d", outChannels,
                    matrix->size());
    return OV_ERR_FAILED;
  }
  return OV_OK;
}

Any AudioMuxer::_getDecParam(const char* name) const {
  return _decoder->getParam(OvStreamPath{OV_STREAM_AUDIO, _decStream, name}.text().c_str());
}

void AudioMuxer::setPassthrough() {
  _matrix.clear();
  // Each output needs its entry before the connections are made, since `connect` refuses an output
  // beyond the size of the matrix.
  for (int out = 0; out < _outChannels; ++out) _matrix.append(AnyVector());
  const ChannelSetup setup{.sourceCodec = _sourceCodec,
                           .dolbyLayout = _decoder && _sourceCodec == "Dolby" ? _decoder->getParam("dolby") : Any(),
                           .encoder = _encoderName.asString(""),
                           .inChannels = _inChannels,
                           .outChannels = _outChannels};
  // Stereo AAC into a six-channel Dolby encoder gives 0 to 0 and 1 to 1, and the outputs 2 to 5
  // keep their empty vectors.
  for (const auto [in, out] : defaultConnections(setup)) connect(in, out);
}

AnyVector AudioMuxer::connectedTo(int out) const {
  AnyVector channels;
  for (const Any& source : _matrix[out].asVector()) {
    if (source.isDict()) channels.append(source.asDict()["channel"]);
  }
  return channels;
}

void AudioMuxer::connect(int in, int out) {
  // This must precede isConnected, which indexes the matrix by `out`.
  if (out < 0 || out >= _matrix.size()) {
    ov_dbg()->error("Connection matrix error, output channel %d >= nr of output channels %d", out, _matrix.size());
    return;
  }
  // Connecting the same pair again changes nothing, so the channel does not enter the mix twice.
  if (isConnected(in, out)) return;
  if (!_matrix[out].isVector()) _matrix.set(out, AnyVector());
  _matrix[out].asVector().append(AnyDict("channel", in));
}

void AudioMuxer::disconnect(int in, int out) {
  AnyVector& sources = _matrix[out].asVector();
  for (int i = sources.size() - 1; i >= 0; --i) {
    // Returning right after the removal ends the loop, so at most one source goes in each call.
    if (sources[i].asDict()["channel"] == Any(in)) return sources.remove(i);
  }
}
