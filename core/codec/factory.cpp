#include "core/codec/factory.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/base/dbg_log.h"
#include "core/base/detail/input_file.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/format.h"
#include "core/base/log_buffer.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/optional_param.h"
#include "core/codec/detail/override_keys.h"
#include "core/codec/detail/restored_decoder.h"
#include "core/codec/module.h"
#include "core/codec/plugin_names.h"

namespace {

// Only the decoders that take any extension match this one.
constexpr char kNoExtension = ' ';
constexpr int kProgressDone = 100;

std::string fileText(const Any& file) { return (file.isVector() ? file.asVector().join(", ") : file).utf8(); }

std::string extensionOfName(const Any& name) { return name.isText() ? OvFile::getExt(name, true).utf8() : ""; }

std::string extensionOf(const Any& file) {
  for (const Any& name : file.asVector()) {
    if (std::string ext = extensionOfName(name); !ext.empty()) return ext;
  }
  return extensionOfName(file);
}

// No decoder reads a pipe, and opening one that has no writer would wait for ever.
bool namesPipe(const Any& file) {
  if (!file.isVector()) return file.isText() && isPipe(file);
  for (const Any& name : file.asVector()) {
    if (name.isText() && isPipe(name)) return true;
  }
  return false;
}

std::string pipeText(const Any& file) {
  return ovFormat("Cannot open '%s': it is a pipe, and inputs are read only from files.", fileText(file).c_str());
}

void logInput(const Any& file) {
  if (!file.isVector()) return ov_dbg()->debug("Opening file '%s' ...", file.utf8().c_str());
  ov_dbg()->debug("Opening files:");
  for (const Any& name : file.asVector()) {
    if (name.isString()) ov_dbg()->debug("   '%s' ...", name.asString());
  }
}

// Tells the debug log and the host's callback how the attempts on one file go.
class OpenReport {
 public:
  OpenReport(const Any& file, OvFileOpenCb* callback) : _callback(callback) { _data.file = file; }

  void started(const Any& decoder) {
    _data.decoder = decoder;
    if (_callback) _callback->fileOpenStarted(_data);
  }

  void failed(const std::string& message, const char* logPrefix = "") {
    ov_dbg()->error("%s%s", logPrefix, message.c_str());
    _finish(OV_ERR_FAILED, message);
  }

  void creationFailed(const char* module) { failed(ovFormat("Failed to create instance of decoder '%s'.", module)); }

  /// With the decoder's reason, when it gives one.
  void openFailed(const OvCodec& decoder, const std::string& reason = {}) {
    const std::string message =
        ovFormat("Failed to open file '%s' using '%s'.", fileText(_data.file).c_str(), decoder.name());
    failed(reason.empty() ? message : message + " " + reason);
  }

  void opened(const OvCodec& decoder) {
    const std::string message =
        ovFormat("Successfully opened file '%s' with decoder '%s'.", fileText(_data.file).c_str(), decoder.name());
    ov_dbg()->logs(OV_LOG_INFO, message);
    _data.progress = kProgressDone;
    _finish(OV_OK, message);
  }

 private:
  void _finish(int status, const std::string& message) {
    _data.message = message;
    if (_callback) _callback->fileOpenFinished(status, _data);
  }

  OvFileOpenCb* _callback;
  OvFileOpenCbData _data;
};

// The message of a broken precondition without the place where it broke, which says nothing to the user.
std::string withoutPlace(std::string_view text) {
  const size_t message = text.find(": \n");
  return std::string(message == text.npos || !text.starts_with("*** ") ? text : text.substr(message + 3));
}

// Runs what a decoder does, which for a plug-in's may throw anything. A decoder that throws is one that did not open:
// the text of what it threw is given back, and goes to the message buffer as a warning with the module's name.
template <class Call>
std::optional<std::string> thrownBy(const char* module, const Any& file, Call&& call) {
  try {
    call();
    return std::nullopt;
  } catch (...) {
    std::string text = withoutPlace(currentExceptionText());
    ov_log()->warning("Decoder %s could not open %s, as it threw: %s", module, fileText(file).c_str(), text.c_str());
    return text;
  }
}

CodecPtr<OvDecodePipe> createDecoder(OvModule& module) {
  CodecPtr<OvDecodePipe> decoder = adoptCodec<OvDecodePipe>(module.create());
  if (decoder && decoder->init() != OV_OK) decoder.reset();
  return decoder;
}

void configure(OvDecodePipe& decoder, const Any& file, const Any& fourcc, const Any* openParameters) {
  constexpr char kRemoveBlanking[] = "removeIMXTopBlanking";
  if (decoder.getAttr(kRemoveBlanking) == 0 && decoder.name() == std::string_view(OV_PLUGIN_MPEG_DECODER)) {
    decoder.setParam(kRemoveBlanking, 0);
  }
  if (openParameters) trySetParam(decoder, "openParameters", *openParameters);
  decoder.setParam(file.isVector() ? "filenames" : "filename", file);
  if (fourcc.isValid()) trySetParam(decoder, "FOURCC", fourcc);
}

void replayOverrides(OvDecodePipe& decoder, const AnyDict& state) {
  for (int type : OV_STREAM_TYPES) {
    const AnyVector& slots = state.getVector(kOverrideKeys[type]);
    for (int stream = 0; stream < slots.size() && stream < decoder.nrStreams(type); ++stream) {
      for (const auto& [name, value] : slots[stream].asDict()) decoder.setOverride(type, stream, name.c_str(), value);
    }
  }
}

}  // namespace

int OvFileOpenCb::fileOpenStarted(const OvFileOpenCbData&) { return OV_OK; }

int OvFileOpenCb::fileOpenFinished(int, const OvFileOpenCbData&) { return OV_OK; }

int OvFileOpenCb::fileOpenProgress(const OvFileOpenCbData&) { return OV_OK; }

OvDecodePipe* OvDecFactory::decodePipe(const Any& file, const Any& fourcc, OvFileOpenCb* callback,
                                       const Any* openParameters) {
  std::string ext = extensionOf(file);
  if (ext.empty()) {
    ext.push_back(kNoExtension);
    ov_dbg()->info("Cannot determine file extension from filename '%s', will use default decoder.",
                   fileText(file).c_str());
  }
  const AnyVector candidates = ov_registry()->decoders(ext.c_str());
  if (!candidates.empty()) return decodePipeUsing(file, candidates, fourcc, callback, openParameters);

  OpenReport report(file, callback);
  report.started(Any());
  report.failed(ovFormat("Cannot find appropriate decoder for extension '%s'.", ext.c_str()));
  return nullptr;
}

OvDecodePipe* OvDecFactory::decodePipeUsing(const Any& file, const AnyVector& decoders, const Any& fourcc,
                                            OvFileOpenCb* callback, const Any* openParameters) {
  logInput(file);
  OpenReport report(file, callback);
  if (namesPipe(file)) {
    report.started(Any());
    report.failed(pipeText(file));
    return nullptr;
  }
  for (const Any& candidate : decoders) {
    const std::string name = candidate.utf8();
    OvModule* module = ov_registry()->module(name.c_str());
    if (!module) {
      ov_dbg()->error("Non-existing module '%s' specified", name.c_str());
      return nullptr;
    }
    report.started(name);
    CodecPtr<OvDecodePipe> decoder;
    if (thrownBy(name.c_str(), file, [&] { decoder = createDecoder(*module); }) || !decoder) {
      report.creationFailed(name.c_str());
      continue;
    }
    configure(*decoder, file, fourcc, openParameters);
    bool opened = false;
    const std::optional<std::string> thrown = thrownBy(name.c_str(), file, [&] { opened = decoder->open() == OV_OK; });
    if (opened) {
      report.opened(*decoder);
      return decoder.release();
    }
    report.openFailed(*decoder, thrown.value_or(""));
  }
  return nullptr;
}

OvDecodePipe* OvDecFactory::restoreDecoder(const Any& file, const AnyDict& state, OvFileOpenCb* callback) {
  return restoreDecoderFrom(file, state, callback).decoder.release();
}

RestoredDecoder restoreDecoderFrom(const Any& file, const AnyDict& state, OvFileOpenCb* callback) {
  const Any& name = state["name"];
  OV_ASSERT(name.isString(), "DecFactory.restoreDecoder: Restore failed, no module name given.");
  OpenReport report(file, callback);
  report.started(name);
  if (name != "testgen" && !(file.isText() && OvFile::isFile(file))) {
    report.failed(ovFormat("Cannot find file '%s'.", fileText(file).c_str()), "[DecFactory] ");
    return {};
  }
  if (namesPipe(file)) {
    report.failed(pipeText(file), "[DecFactory] ");
    return {};
  }

  // The name comes from a saved file, and a sink would empty the file that it is given.
  OvModule* module = ov_registry()->module(name.asString());
  const bool isDecoder = module && module->getAttr("type") == OV_INTERFACE_DECODE_PIPE;
  CodecPtr<OvDecodePipe> decoder;
  if (isDecoder) thrownBy(name.asString(), file, [&] { decoder = createDecoder(*module); });
  if (!decoder) {
    report.creationFailed(name.asString());
    return {};
  }

  // A state comes from a file, which may say anything: what the decoder cannot take is a refusal like any other. The
  // state holds names that are no parameters, such as "name" and the overrides, which the decoder rejects as unknown.
  RestoredDecoder restored;
  bool opened = false;
  std::string reason;
  const std::optional<std::string> thrown = thrownBy(name.asString(), file, [&] {
    if (const int status = decoder->setParamDict(state);
        status != OV_OK && status != OV_WARNINGS && status != OV_ERR_INVALID_PARAM) {
      restored.refusal = *decoder->errorDesc() ? decoder->errorDesc() : "A saved parameter was refused";
      reason = restored.refusal;
      return;
    }
    decoder->setParam("filename", file);
    opened = decoder->open() == OV_OK;
    if (!opened) reason = decoder->errorDesc();
  });
  if (!opened) {
    report.openFailed(*decoder, thrown.value_or(reason));
    return restored;
  }
  replayOverrides(*decoder, state);
  report.opened(*decoder);
  restored.decoder = std::move(decoder);
  return restored;
}

OvEncodePipe* OvEncFactory::encodePipe() {
  constexpr char kModule[] = "encpipe";
  if (!ov_registry()->module(kModule)) {
    ov_dbg()->error("[OvEncFactory]Internal error, there is no encode pipe module");
    return nullptr;
  }
  CodecPtr<> codec(ov_registry()->newCodec(kModule));
  void* pipe = codec ? codec->getInterface(OV_INTERFACE_ENCODE_PIPE) : nullptr;
  if (pipe) codec.release();
  return static_cast<OvEncodePipe*>(pipe);
}

OvEncodePipe* OvEncFactory::encodePipe(const AnyDict&) { return encodePipe(); }
