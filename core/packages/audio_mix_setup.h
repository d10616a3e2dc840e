#pragma once

#include "core/base/export.h"
#include "core/transcode/filters_state.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/media_time.h"

class OvDecodePipe;

/// Describes an audio stream whose channels are weighted sums of channels of several files.
///
/// A file is given by its index or its name. The setters return OV_ERR_FAILED for a file or an output channel that is
/// not there. Pointers that the getters return are valid until the setup changes.
class OV_API OvAudioMixDecSetup {
 public:
  static constexpr int OV_MAX_OUT_CHANNELS = 16;

  /// Replaces the output channels by silent ones.
  int setNrOutChannels(int n);
  int nrOutChannels() const { return _outChannels.size(); }
  /// Also forgets the decoders, and the sources and positions of the output channels.
  int setInFileNames(const AnyVector& files);
  const AnyVector& inFileNames() const { return _files; }
  int nrInFiles() const { return _files.size(); }
  const Any& inFileName(int i) const { return _files[i]; }

  /// A label that is kept and stored, but not interpreted.
  int setChannelPosition(int out, const char* pos);
  int setWeight(int out, int file, int stream, int channel, double weight);
  int setWeight(int out, const Any& file, int stream, int channel, double weight);

  /// Names the module that is to open the file.
  int setDecoder(int file, const char* name);
  /// OV_OK, with nothing set, for an unknown file.
  int setDecoder(const Any& file, const char* name);
  /// Null when the choice is left to the decoder factory.
  const char* decoder(int file) const { return _decoders[file].asString(); }
  const char* decoder(const Any& file) const { return decoder(_files.indexOf(file)); }

  /// Keeps the active filters only.
  int setFilters(int file, int stream, const FiltersState& filters);
  int setFilters(const Any& file, int stream, const FiltersState& filters);
  /// Null when there are none.
  const FiltersState* filters(int file, int stream) const { return filters(_files[file], stream); }
  const FiltersState* filters(const Any& file, int stream) const;

  /// The time in the stream at which the mix begins.
  int setStart(int file, int stream, const MediaTime& time);
  int setStart(const Any& file, int stream, const MediaTime& time);
  MediaTime startPoint(int file, int stream) const { return startPoint(_files[file], stream); }
  MediaTime startPoint(const Any& file, int stream) const;

  /// The numbers of the file's streams that are in use, in the order of their first use.
  AnyVector getFileActiveStreams(const Any& file) const;

  void store(AnyDict& state) const;
  /// The input files become those that a source names. OV_ERR_FAILED for another kind of state.
  int restore(const AnyDict& state);
  /// Writes a metafile, in which weights keep three decimals.
  int save(const Any& path) const;
  /// Returns the metafile's error, or OV_ERR_FAILED when that holds no mix.
  int load(const Any& path);

  /// An open "aumixdec", which the caller frees with OvCodec::destroy, or null. A rate of 0 stands for the highest
  /// rate among the inputs.
  OvDecodePipe* createMixDecoder(int targetSamplerate) const;

 protected:
  void _createMuteChannels(int n);

 private:
  AnyVector _outChannels;  ///< {"source": {"src", "stream", "channel", "weight"} each, "pos"}
  AnyVector _files;
  AnyVector _decoders;  ///< A String or an invalid value for each file.
  AnyVector _filters;   ///< {"file", "stream", "filters"}
  AnyVector _starts;    ///< {"file", "stream", "start"}
};
