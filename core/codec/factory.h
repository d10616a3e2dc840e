#pragma once

#include "core/base/export.h"
#include "core/base/status.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

class OvDecodePipe;
class OvEncodePipe;

struct OvFileOpenCbData {
  Any file;          ///< The name, or the vector of names, that the caller passed.
  Any decoder;       ///< The module being tried; invalid before the first attempt.
  Any message;       ///< The last outcome, as it went to the debug log.
  int progress = 0;  ///< 100 once the file is open.
};

/// Lets a host follow the attempts to open a file. The factory ignores the results.
class OV_API OvFileOpenCb {
 public:
  virtual int fileOpenStarted(const OvFileOpenCbData& data);
  /// `status` is OV_OK or OV_ERR_FAILED.
  virtual int fileOpenFinished(int status, const OvFileOpenCbData& data);
  /// For decoders that report progress while they open; the factory never calls it.
  virtual int fileOpenProgress(const OvFileOpenCbData& data);
};

/// Opens inputs. Each function returns an open decoder, which the caller frees with OvCodec::destroy, or null.
/// `file` is a name or a vector of names; a decoder that rejects it lets its OvParamException through. A name that is a
/// pipe is refused before any decoder sees it.
class OV_API OvDecFactory {
 public:
  /// Tries the decoders for the file's extension in the order of OvRegistry::decoders.
  static OvDecodePipe* decodePipe(const Any& file, const Any& fourcc = Any(), OvFileOpenCb* callback = nullptr,
                                  const Any* openParameters = nullptr);
  /// Tries the named modules in order, and gives up at a name that is not registered.
  static OvDecodePipe* decodePipeUsing(const Any& file, const AnyVector& decoders, const Any& fourcc = Any(),
                                       OvFileOpenCb* callback = nullptr, const Any* openParameters = nullptr);
  /// Opens a single file with the decoder, the parameters and the overrides that OvDecodePipe::store wrote. A state
  /// that holds a value the decoder refuses gives null, with the decoder's reason in the callback's message.
  static OvDecodePipe* restoreDecoder(const Any& file, const AnyDict& state, OvFileOpenCb* callback = nullptr);
};

class OV_API OvEncFactory {
 public:
  /// A new, initialised encode pipe, which the caller frees with OvCodec::destroy, or null.
  static OvEncodePipe* encodePipe();
  /// The same; the dictionary is not used.
  static OvEncodePipe* encodePipe(const AnyDict& params);
};
