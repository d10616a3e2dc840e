// A host that reads and edits every record that the library hands out by reference: presets, user presets, saved
// tasks with their sources, segments and processing settings, batch lists and a frame's user data. It is built with
// the undefined-behaviour checks all on, so a record that is not an object of its type stops it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "velmora.h"

namespace {

// Each function below builds its own objects, drives them through the library and hands every
// expectation to check, which counts misses here rather than stopping, so that one run can report
// several. The two editing functions share a pattern: change a record through a reference that its
// container returned, read it back by another route, then save the container, load the file into a
// second one and read again. main runs them in turn between init_wrapper and cleanup_wrapper and
// turns the count into the exit code.
int failures = 0;

// A miss is printed and counted, but the caller goes on. Code that then uses a pointer or an index
// must therefore test it again itself, as editBatchList does with points and segment.size().
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "records: %s\n", what);
  ++failures;
}

void readPresets() {
  const OvPresetMgr& manager = *ovPresetMgr();
  const OvPresetList& builtin = manager.builtinPresets();
  check(builtin.count() > 0, "no built-in preset");
  for (int i = 0; i < builtin.count(); ++i) {
    check(builtin.at(i).profile() == manager.builtinPreset(i).profile(), "a built-in preset read two ways differs");
    check(builtin[i].name() != nullptr && manager.extendedPreset(i).name() != nullptr, "a preset without a name");
  }
  check(builtin.front().profile() == builtin.at(0).profile(), "front is not the first preset");
  check(builtin.back().profile() == builtin.at(builtin.count() - 1).profile(), "back is not the last preset");
  // One past the last index: with three presets, 0 to 2 are valid and this asks for 3. The list
  // must answer with a null preset.
  check(builtin.at(builtin.count()).isNull(), "a preset out of range is not the shared empty one");
}

void editUserPresets(const char* file) {
  const CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
  pipe->applyPreset(OV_PROFILE_RAW);
  OvUserPresets presets;
  check(presets.create("Mine", pipe.get()) == OV_OK, "no user preset created");
  // This has to stay a reference. With a copy, the command set next would never reach the list,
  // and at(0) could not show it.
  OvPreset& mine = presets.get("Mine");
  mine.setPostprocessCmd("true");
  check(presets.at(0).postprocessCmd() == "true", "an edit through a user preset was lost");
  check(mine.getBasePreset() && mine.getBasePreset()->profile() == OV_PROFILE_RAW, "no base preset");
  check(mine.presetMeta() == nullptr, "a preset of a pipe has meta data");
  check(pipe->activePreset() && pipe->activePreset()->presetMeta() == nullptr, "the pipe's preset has meta data");
  // The list holds one preset, so index 0, front and back must all show the new name. From here
  // on, lookups by name need "Ours", also in the saved file.
  presets[0].setName("Ours");
  check(presets.front().name() == std::string_view("Ours") && presets.back().name() == std::string_view("Ours"),
        "a renamed preset kept its name");
  check(presets.save(file) == OV_OK, "the user presets were not saved");

  OvUserPresets loaded;
  check(loaded.load(file) == OV_OK && loaded.count() == 1, "the user presets were not loaded");
  // as_const makes the call bind to a const member, so reading through a const list is exercised
  // as well as editing.
  const OvPreset& read = std::as_const(loaded).get("Ours");
  check(read.postprocessCmd() == "true", "a loaded preset lost its command");
  OvPreset shown(OV_PROFILE_RAW, "Shown");
  shown.set("PresetMeta", AnyDict("preferredGroup", "Custom"));
  // The loaded preset has index 0, so the appended one gets 1, which append must return and at(1)
  // below relies on.
  check(loaded.append(shown) == 1, "a preset with meta data was not added");
  const OvPresetMeta* meta = std::as_const(loaded).at(1).presetMeta();
  check(meta && meta->preferredGroup() == std::string_view("Custom"), "the meta data differs");
  OvWatchTask watch(loaded);
  check(watch.preset(0).name() == std::string_view("Ours"), "a watch task's preset differs");
}

// Builds one video stream with two sources, a.raw and b.raw, each cut from 1/25 to 3/25.
// editBatchList counts these as two segments with one source each.
OvTaskState taskState() {
  OvTaskState state;
  state.set("filename", "out.raw");
  state.ensureDict("encoder").ensureVector("streams").append(AnyDict("type", OV_STREAM_VIDEO));
  // The reference points into state and stays in use while the loop adds the "files" key there, so
  // it relies on that insertion leaving this vector in place.
  AnyVector& sources = state.ensureVector("streams").append(AnyDict("type", OV_STREAM_VIDEO)).ensureVector("sources");
  for (const char* file : {"a.raw", "b.raw"}) {
    ProcessParams process;
    process.setInOutPoints(InOutPoints(MediaTime(1, 25), MediaTime(3, 25)));
    sources.append(AnyDict("file", file, "stream", Pair(OV_STREAM_VIDEO, 0), "process", process));
    state.ensureVector("files").append(AnyDict("filename", file, "decoder", AnyDict("name", "raw")));
  }
  return state;
}

void editBatchList(const char* file) {
  OvBatchList list;
  list.append(taskState());
  OvTaskState& state = list.at(0);
  check(state.nrSegments() == 2 && state.segments().size() == 2, "the task has no two segments");
  // Segment 1 is the one of b.raw. The flag is read through front here, and once more after the
  // list was saved and loaded.
  state.setSegmentEnabled(1, false);
  check(!list.front().isSegmentEnabled(1), "an edit through a task was lost");

  const OvTaskState::Source& source = state.source(0, 1);
  check(source.filename() == "b.raw" && source.type() == OV_STREAM_VIDEO, "the source differs");
  InOutPoints* points = source.processParams().inOutPoints();
  check(points && points->count() == 1, "no in- and out-points");
  // Moves the out-point of b.raw from 3/25 to 4/25 inside the task itself. Both the next check and
  // the one on the loaded list expect 4/25.
  if (points) points->setOutPoint(MediaTime(4, 25));
  check(state.processParams(0, 1).inOutPoints()->outPoint() == MediaTime(4, 25), "an edit of the points was lost");
  check(state.processParams(0, 0).filters() == nullptr, "filters that were never set");
  // Addressing the stream by type and number must lead to the very same object as index 0, so the
  // check compares addresses, not contents.
  const OvTaskState::Source& byType = state.source(Pair(OV_STREAM_VIDEO, 0), 0);
  check(&byType == &state.source(0, 0) && state.processParams(Pair(OV_STREAM_VIDEO, 0), 1).inOutPoints(),
        "a source by its stream type differs");
  ProcessParams filtered;
  FiltersState filters;
  filters.setFilter("logo", AnyDict("name", "logo", "_on", 1));
  filtered.setFilters(filters);
  check(filtered.filters() && filtered.filters()->count() == 1, "the filters set differ");
  ProcessParams quality;
  OvEncodingQualityStatsSetup setup;
  setup.addQcLog("log.txt", OvPSNRLogType(0), OvPSNRLogThresholdType(0), 30.0, 25);
  quality.setQualityLog(setup);
  Any logFile;
  check(quality.getQualityStatsSetup() &&
            quality.getQualityStatsSetup()->getLog(0, logFile, nullptr, nullptr, nullptr, nullptr) == OV_OK,
        "no quality log");
  check(logFile == "log.txt", "the quality log differs");

  OvTaskState::Segment segment;
  check(state.getSegment(1, &segment) == OV_OK && segment.size() == 1, "no segment");
  check(segment.size() == 1 && segment[0]->filename() == "b.raw", "the segment's source differs");
  TRefList<OvTaskState::File> files;
  check(state.getFilesForSegment(0, &files) == OV_OK && files.size() == 1, "no file of the segment");
  // The size is tested again because the check above does not stop a run with an empty list, where
  // files[0] would be out of range.
  check(files.size() == 1 && files[0]->filename() == "a.raw" && files[0]->decoder()["name"] == "raw",
        "the file of the segment differs");
  check(state.encoder().nrStreams() == 1 && state.encoder().stream(0).getInt32("type") == OV_STREAM_VIDEO,
        "the encoder's stream differs");
  check(state.encoder().stream(Pair(OV_STREAM_VIDEO, 0)).getInt32("type") == OV_STREAM_VIDEO,
        "the encoder's stream by type differs");
  check(list.back().outputFilename() == "out.raw", "back is not the task");
  check(list.save(file) == OV_OK, "the batch list was not saved");

  OvBatchList loaded;
  check(loaded.load(file) == OV_OK && loaded.size() == 1, "the batch list was not loaded");
  const OvTaskState& read = std::as_const(loaded).at(0);
  check(!read.isSegmentEnabled(1) && read.source(0, 1).processParams().inOutPoints()->outPoint() == MediaTime(4, 25),
        "the loaded task differs");
}

void readUserData() {
  OvUserData data;
  const unsigned char packet[] = {1, 2, 3};
  data.addDataPacket(sizeof packet, packet, 7);
  OvFrame frame;
  check(frame.userData() == nullptr, "user data on a new frame");
  frame.setUserData(data);
  const OvFrame copy(frame);
  // The copy must carry the packet too, so both frames get the same checks. The cast gives both
  // pointers one type, without which the braced list could not be deduced.
  for (const OvFrame* each : {static_cast<const OvFrame*>(&frame), &copy}) {
    const OvUserData* read = each->userData();
    int size = 0;
    int flags = 0;
    check(read && read->nrDataPackets() == 1, "the frame's user data is missing");
    // The order of the operands matters: userDataPacket fills size and flags, which are compared
    // only after it succeeded. The packet has three bytes and was added with flags 7.
    check(read && read->userDataPacket(&size, &flags, 0) && size == 3 && flags == 7, "the packet differs");
  }
}

void readMixFilters() {
  OvAudioMixDecSetup setup;
  setup.setInFileNames(AnyVector("a.wav"));
  // Filters that were never set give null, while setting an empty FiltersState gives a pointer to
  // an empty one. Callers can tell the two apart.
  check(setup.filters(0, 0) == nullptr, "filters that were never set");
  check(setup.setFilters(0, 0, FiltersState()) == OV_OK, "the filters were not set");
  const FiltersState* filters = setup.filters(0, 0);
  check(filters && filters->empty(), "the filters set differ");
}

}  // namespace

// The files go to the folder in the first argument, or to the current one. Each function's local
// objects are destroyed when it returns, so none is left when cleanup_wrapper runs.
int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : ".";
  const std::string presets = std::string(folder) + "/presets.xml";
  const std::string batch = std::string(folder) + "/batch.xml";
  init_wrapper();
  ovPresetMgr()->update();
  readPresets();
  editUserPresets(presets.c_str());
  editBatchList(batch.c_str());
  readUserData();
  readMixFilters();
  cleanup_wrapper();
  if (failures == 0) std::puts("Every record is what it says");
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
