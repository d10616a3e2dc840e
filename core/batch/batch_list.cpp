#include "core/batch/batch_list.h"

#include <algorithm>
#include <utility>

#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/codec/detail/channel_count.h"
#include "core/preset/detail/substitute.h"
#include "core/transcode/detail/stream_keys.h"
#include "core/value/record.h"
#include "core/xml/xml_parser.h"

namespace {

constexpr char kRootElement[] = "BatchList";
constexpr char kOldRootElement[] = "OvBatch";
constexpr char kInvalidFormat[] = "Failed to import batch data, invalid format";

void substituteMissingModules(OvTaskState& state) {
  for (Any& entry : state["encoder"].asDict()["streams"].asVector()) {
    AnyDict& stream = entry.asDict();
    const char* substitute = registeredSubstitute(stream);
    if (!substitute) continue;
    ov_dbg()->debug("BatchList: substituting '%s' for '%s'", substitute, streamCodecName(stream));
    stream["codec"].asDict().set("name", substitute);
  }
}

// The first count of channels in a task's outputs that no output can hold, or null.
const Any* impossibleChannelsOf(const AnyDict& task) {
  const Any& streams = task.getDict("encoder")["streams"];
  const auto inCodec = [](const Any& stream) { return impossibleStoredChannels(stream.asDict().getDict("codec")); };
  for (const Any& stream : streams.asVector()) {
    if (stream.asDict().getInt32("type") != OV_STREAM_AUDIO) continue;
    if (const Any* channels = inCodec(stream)) return channels;
  }
  // Older states keep a list for each type.
  for (const Any& stream : streams.asDict().getVector(kStreamTypeKeys[OV_STREAM_AUDIO])) {
    if (const Any* channels = inCodec(stream)) return channels;
  }
  return nullptr;
}

// A task whose audio no output can hold would never be written; it is refused before it can run.
int refuseImpossibleChannels(const AnyVector& tasks) {
  for (int task = 0; task < tasks.size(); ++task) {
    if (const Any* channels = impossibleChannelsOf(tasks[task].asDict())) {
      ov_dbg()->error("Failed to import batch data, task %d: %s", task, channelCountRefusal(*channels)->c_str());
      return OV_ERR_INVALID_VALUE;
    }
  }
  return OV_OK;
}

// A task state finds its sources among its input files by name, so a task with an input file that has none could not
// be asked about its segments; it is refused before it can be.
int refuseUnnamedInputs(const AnyVector& tasks) {
  for (int task = 0; task < tasks.size(); ++task) {
    const AnyVector& files = tasks[task].asDict().getVector("files");
    for (int file = 0; file < files.size(); ++file) {
      if (files[file].asDict()["filename"].isText()) continue;
      ov_dbg()->error("Failed to import batch data, task %d: input file %d has no name", task, file);
      return OV_ERR_FAILED;
    }
  }
  return OV_OK;
}

}  // namespace

const OvTaskState& OvBatchList::at(int task) const {
  OV_ASSERT(task >= 0 && task < size());
  return asRecord<OvTaskState>(_tasks[task]);
}

OvTaskState& OvBatchList::at(int task) { return const_cast<OvTaskState&>(std::as_const(*this).at(task)); }

int OvBatchList::append(const OvTaskState& state) {
  _tasks.append(state);
  return OV_OK;
}

bool OvBatchList::moveTask(int task, int delta) {
  if (task < 0 || task >= size() || delta < -task || delta >= size() - task) return false;
  if (delta != 0) at(task).swap(at(task + delta));
  return true;
}

bool OvBatchList::hasOutputFile(const Any& name, int except) const {
  for (int task = 0; task < size(); ++task) {
    if (task != except && at(task).outputFilename() == name) return true;
  }
  return false;
}

int OvBatchList::findByOutputFile(const Any& name) const {
  int task = size() - 1;
  while (task >= 0 && at(task).outputFilename() != name) --task;
  return task;
}

int OvBatchList::restore(const AnyDict& dict) {
  const Any& tasks = dict["taskList"];
  if (!tasks.isVector() || !std::ranges::all_of(tasks.asVector(), &Any::isDict)) return OV_ERR_FAILED;
  if (const int status = refuseUnnamedInputs(tasks.asVector())) return status;
  if (const int status = refuseImpossibleChannels(tasks.asVector())) return status;
  // The tasks become records as the list takes them.
  AnyVector copy = tasks.asVector();
  _tasks.swap(copy);
  return OV_OK;
}

int OvBatchList::save(const Any& path) const {
  AnyDict dict;
  store(dict);
  const int status = XmlParser::storeDict(path, dict, kRootElement, "2.0");
  if (status != OV_OK) ov_dbg()->error("Failed to save batch to '%s'", path.utf8().c_str());
  return status;
}

int OvBatchList::load(const Any& path) {
  AnyDict dict;
  Any root;
  Any version;
  if (XmlParser::restoreDict(path, dict, root, version) != OV_OK) {
    ov_dbg()->error("Failed to load batch from '%s', could not parse file", path.utf8().c_str());
    return OV_ERR_FILE_READ;
  }
  if (dict.empty() || (root != kRootElement && root != kOldRootElement)) {
    ov_dbg()->error("Failed to load batch from '%s', invalid file contents", path.utf8().c_str());
  }
  return root == kOldRootElement ? _importV1(dict) : _importV2(dict);
}

int OvBatchList::_importV1(const AnyDict& dict) {
  const bool recognised = dict["batchJob"].isVector();
  ov_dbg()->logs(OV_LOG_ERROR, recognised ? "Failed to import batch data, old format not supported." : kInvalidFormat);
  return OV_ERR_FAILED;
}

int OvBatchList::_importV2(const AnyDict& dict) {
  if (const int status = restore(dict)) {
    if (status == OV_ERR_FAILED) ov_dbg()->logs(OV_LOG_ERROR, kInvalidFormat);
    return status;
  }
  for (int task = 0; task < size(); ++task) substituteMissingModules(at(task));
  return OV_OK;
}
