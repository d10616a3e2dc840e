/*
 * Keeps account of the decoders that importers open on other files, and of descriptions that open
 * one another. Each opening description joins a chain for its thread, which it searches for itself
 * and measures for depth. Opened decoders go to `keep`, which notes their error codes so that
 * later failures can be told from what was said at opening. The importer base class draws on both
 * the decoders and its own dictionary for each stream to answer parameter queries.
 */
#include "builtin/input/inner_decoders.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/base/detail/arithmetic.h"
#include "core/base/detail/outcome.h"
#include "core/base/log_buffer.h"
#include "core/codec/stream_path.h"
#include "core/media/frame.h"
#include "core/media/pcm.h"
#include "core/transcode/detail/job_files.h"

namespace {

// Each thread has its own chain, so that openings running side by side are not taken for nested
// ones.
thread_local const OpeningDescription* innermostOpening = nullptr;

}  // namespace

// The outermost description has depth 1, so with a limit of 32 the 33rd inside one another is
// refused.
OpeningDescription::OpeningDescription(const Any& path)
    : _outer(innermostOpening), _id(fileId(path)), _depth(_outer ? _outer->_depth + 1 : 1) {
  bool isRepeat = false;
  // Two empty ids would compare equal, hence the test of `_id`. If A opens B and B opens A again,
  // the walk from the second A passes B and finds the first.
  for (const OpeningDescription* other = _outer; _id && other; other = other->_outer) isRepeat |= other->_id == _id;
  if (isRepeat) {
    ov_log()->error("%s includes itself", path.utf8().c_str());
  } else if (_depth > kMaxDepth) {
    ov_log()->error("%s lies more than %d descriptions deep", path.utf8().c_str(), kMaxDepth);
  }
  _isRefused = isRepeat || _depth > kMaxDepth;
  // Done for a refused description as well, so that the destructor can restore the outer one in
  // every case. Objects must be destroyed in the reverse order of their creation, on the thread
  // that made them.
  innermostOpening = this;
}

OpeningDescription::~OpeningDescription() { innermostOpening = _outer; }

OvDecodePipe* InnerDecoders::keep(CodecPtr<OvDecodePipe> decoder) {
  // Read before the decoder is moved away. Both vectors grow together, because `_hasFailed` uses
  // one index for the two.
  _errorsAtOpening.push_back(decoder->errorCode());
  return _decoders.emplace_back(std::move(decoder)).get();
}

const OvDecodePipe* InnerDecoders::firstFailed() const {
  for (size_t i = 0; i < _decoders.size(); ++i) {
    if (_hasFailed(i)) return _decoders[i].get();
  }
  return nullptr;
}

bool InnerDecoders::hasFailed(const OvDecodePipe* decoder) const {
  for (size_t i = 0; i < _decoders.size(); ++i) {
    if (_decoders[i].get() == decoder) return _hasFailed(i);
  }
  return false;
}

bool InnerDecoders::_hasFailed(size_t index) const {
  const int error = _decoders[index]->errorCode();
  // A code that was already there at opening does not count, even if it is an error, as long as it
  // has not changed.
  return error != _errorsAtOpening[index] && withoutEndOfStream(withoutWarnings(error)) != OV_OK;
}

const OvDecodePipe* InnerDecoders::newFailure() {
  const OvDecodePipe* failed = _failureTaken ? nullptr : firstFailed();
  _failureTaken |= failed != nullptr;
  return failed;
}

long long InnerDecoders::fileSize() const {
  // Summed in 128 bits and clamped once at the end, so that the total cannot wrap round.
  Int128 total = 0;
  for (const auto& decoder : _decoders) total += decoder->getParam("filesize").asInt64();
  return saturateTo<long long>(total);
}

AnyVector InnerDecoders::files() const {
  AnyVector names;
  for (const auto& decoder : _decoders) names.extend(inputFilesOf(*decoder));
  return names;
}

AnyDict firstStreamParams(const OvDecodePipe& decoder, int type) {
  AnyDict params;
  decoder.getStreamParams(type, 0, params);
  return params;
}

int initFrameFor(OvFrame& frame, const AnyDict& params) {
  const uint32_t fourcc = params.getInt32("FOURCC");
  // Tested first, so that an unknown format leaves the frame untouched.
  if (!ovFindPixelFormat(fourcc)) return OV_ERR_UNSUPPORTED;
  const int status = frame.init(fourcc, params.getInt32("width"), params.getInt32("height"));
  frame.framerate = params["framerate"].asFramerate();
  return status;
}

int appendSamples(OvPcm& to, const OvPcm* from, int limit) {
  const int count = from ? std::min(from->count, limit) : 0;
  if (count < 1) return 0;
  // A null or empty source has returned 0 by now, so its format does not matter.
  if (from->channels != to.channels || from->bytesPerSample != to.bytesPerSample) return OV_ERR_FAILED;
  to.write(count, from->buffer);
  return count;
}

void PackageImporter::getParam(const char* name, Any& value) const {
  const std::string_view key = name;
  const std::optional<OvStreamPath> path = OvStreamPath::parse(name);
  if (key == "filename") {
    value = _filename;
  } else if (key == "filesize") {
    value = _decoders.fileSize();
  } else if (key == "_inputFiles") {
    value = _decoders.files();
  } else if (key == "displayName") {
    value = displayName();
  } else if (key == "instantSeek") {
    value = 1;
  } else if (key == "notSeekable") {
    value = 0;
  } else if (path && hasStream(path->type, path->stream)) {
    const AnyDict& params = streamParams(path->type, path->stream);
    // A path that names no parameter yields the stream's whole dictionary.
    value = path->param ? params[path->param] : Any(params);
  } else {
    value.invalidate();
  }
}

int PackageImporter::nrStreams(int typeMask) const {
  int count = 0;
  for (const int type : OV_STREAM_TYPES) count += typeMask & type ? _streamParams[type].size() : 0;
  return count;
}

int PackageImporter::selected(AnyDict& streams) const {
  const int status = OvDecodePipe::selected(streams);
  streams.remove(OvStreamPath::typeName(OV_STREAM_SUBPIC));
  return status;
}

bool PackageImporter::keepParam(const char* name, const Any& value) {
  const std::string_view key = name;
  Any* kept = key == "filename" ? &_filename : key == "FOURCC" ? &_fourcc : nullptr;
  if (kept) *kept = value;
  return kept != nullptr;
}

// Replacing the decoders also resets the noted error codes and the mark that a failure was taken,
// so one can be reported afresh after the next opening.
void PackageImporter::release() {
  _streamParams = {};
  _decoders = {};
}

const AnyDict& PackageImporter::streamParams(int type, int stream) const {
  // The type is checked before it serves as an index.
  return ovIsStreamType(type) ? _streamParams[type][stream].asDict() : AnyDict::null();
}
