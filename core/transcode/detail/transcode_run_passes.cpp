// The passes of a job over its input.

#include <algorithm>
#include <cinttypes>

#include "core/arch/platform.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/detail/outcome.h"
#include "core/base/detail/scope_exit.h"
#include "core/base/log_buffer.h"
#include "core/codec/registry.h"
#include "core/transcode/audio_link.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/detail/transcode_run.h"
#include "core/value/timer.h"

// A link during one pass.
struct TranscodeRun::Lane {
  // Lanes borrow the links and start with `ended` false, so what one pass found ended does not
  // carry over into the next. The links must outlive their lanes.
  static std::vector<Lane> of(const TPtrList<TransLink>& links) {
    std::vector<Lane> lanes;
    for (TransLink* link : links) lanes.push_back({link});
    return lanes;
  }
  // True for no lanes at all: a first pass without links skips its loop.
  static bool allDone(const std::vector<Lane>& lanes) { return std::ranges::all_of(lanes, &Lane::done); }

  bool done() const { return ended || link->finished(); }

  TransLink* link;
  bool ended = false;  // For the cases that the link does not see itself.
};

namespace {

// Writes the time to the debug log while the debug option "log_progress" is on.
class TimeMarks {
 public:
  void write() {
    if (!_enabled) return;
    // `tp` is the time since the mark before; the first mark counts from zero.
    const double now = _timer.stop();
    ov_dbg()->progress("-- %s (tp + %.3f) --", OvTimer::strtime(now, OV_TIME_HMSM).c_str(), now - _previous);
    _previous = now;
  }

 private:
  const bool _enabled = ov_registry()->getDbgOption("log_progress").asInt32(0) != 0;
  OvTimer _timer;
  double _previous = 0;
};

// Runs a callback that may ask for the links' filters.
template <class Callback>
int lendingFilters(OvTranscoder_p& shared, Callback callback) {
  shared.filtersAreLent = true;
  // The flag is taken back even when the callback throws, which `_hosted` passes on.
  const ScopeExit takeBack([&] { shared.filtersAreLent = false; });
  return callback();
}

}  // namespace

void TranscodeRun::_analyze() {
  _shared.analyzing = true;
  ov_dbg()->debug("Transcoder: Starting first (analyze) pass");
  if (!_firstPass.plan(_task)) {
    return ov_dbg()->warning("Transcoder: Two pass encoding not possible, reverting to single pass.");
  }

  const ScopeExit end([&] {
    _shared.stallWatch.clear();
    _shared.analyzing = false;
    _firstPass.discardEncoders();
  });
  _fail(_runFirstPass());
  // Tests the job's status, not just what the pass returned, because a step or callback may have
  // noted a failure while the rewind still succeeded.
  if (_status == OV_OK) return ov_log()->info("First (analyze) pass OK.");
  _message = "Analyze pass failed";
  ov_log()->error("First (analyze) pass error.");
}

int TranscodeRun::_runFirstPass() {
  if (_firstPass.open(_task, _settings.metaName) != OV_OK) return OV_ERR_FAILED;
  std::vector<Lane> lanes = Lane::of(_firstPass.links());
  ProgressSchedule schedule(_settings.progress, _task, ProgressSchedule::kFirstPass);
  lendingFilters(_shared, [&] { return _hosted([&] { return _host.cbProgress(0.0); }); });
  // Started after the host's callback, so that its time does not count as a stall.
  _shared.stallWatch.restart();
  while (!_stopping() && !Lane::allDone(lanes)) {
    // Only the video is stepped here; the count of frames matters only to sound, and is dropped.
    _stepVideo(lanes);
    _endRound(schedule);
    _waitWhilePaused();
  }
  _shared.stallWatch.clear();

  _fail(_firstPass.close(_status != OV_OK));
  // Statistics of a pass that was stopped cover only part of the input and are not offered. The
  // rewind below runs either way.
  if (!_stopping()) _fail(_firstPass.offerStatistics());
  return _firstPass.rewind();
}

void TranscodeRun::_runMainPass() {
  std::vector<Lane> video = Lane::of(linksOfType(_task, OV_STREAM_VIDEO));
  std::vector<Lane> audio = Lane::of(linksOfType(_task, OV_STREAM_AUDIO));
  const bool hasVideo = !video.empty();
  const OvFramerate rate = hasVideo ? static_cast<TransVLink*>(video[0].link)->outFramerate() : OvFramerate::f24p();
  ProgressSchedule schedule(_settings.progress, _task,
                            _settings.twoPass ? ProgressSchedule::kSecondPass : ProgressSchedule::kOnlyPass);
  TimeMarks marks;
  _shared.stallWatch.restart();
  const ScopeExit clearWatch([&] { _shared.stallWatch.clear(); });

  int frames = 0;
  for (bool done = false; !done && !_stopping();) {
    marks.write();
    // Without video, the number of the round stands in for the count of frames, so the sound moves
    // on by one frame's length each round.
    frames = hasVideo ? _stepVideo(video) : schedule.rounds() + 1;
    marks.write();
    _stepAudio(audio, frames, rate, hasVideo);
    // Where there is video, it alone decides the end; sound that is longer is not carried on. With
    // neither kind of link, the pass ends after one round.
    done = Lane::allDone(hasVideo ? video : audio);
    if (!done) _waitWhilePaused();
    _endRound(schedule);
  }
  // Sound that ended early within the last frame is made up with silence, so that it ends where the video does.
  if (hasVideo && !_stopping() && _status == OV_OK) _stepAudio(audio, frames, rate, hasVideo);
  if (_status == OV_OK) _fail(_checkDisk());
}

// Returns the frames done by the last link that was stepped.
int TranscodeRun::_stepVideo(std::vector<Lane>& lanes) {
  int frames = 0;
  for (Lane& lane : lanes) {
    if (_stopping()) break;
    if (lane.done()) continue;
    _step(lane, 0);
    frames = saturateTo<int>(lane.link->outProcessed());
  }
  return frames;
}

// The target comes from the whole count of frames each time, so that no rounding adds up.
void TranscodeRun::_stepAudio(std::vector<Lane>& lanes, int frames, const OvFramerate& rate, bool followsVideo) {
  // Unlike `_stepVideo`, this also steps lanes that have ended: the call after the main loop
  // relies on that to fill up sound that ran out early.
  for (Lane& lane : lanes) {
    if (_stopping()) break;
    const auto& link = static_cast<const TransALink&>(*lane.link);
    // At 48000 samples and 30000/1001 frames a second, five frames span 8008 samples, whereas five
    // steps rounded to 1602 would give 8010.
    int64_t target = link.outSamplesPerFrames(frames, rate);
    // Sound on its own stops at its total: with 4000 samples done, a target of 6000 and a total of
    // 5000, it is asked for 1000 and its lane ends. Sound that follows video is asked for the full
    // 2000.
    if (!followsVideo) target = std::min(target, std::max<int64_t>(link.totalOutSamples(), 0));
    const int64_t samples = frames == 0 ? 0 : target - link.outProcessed();
    if (samples < 0) ov_dbg()->debug("Transcoder._transcode, audio ahead of video %" PRId64 " samples", -samples);
    // Sound that is ahead is asked for nothing until the video catches up: 6500 done against a
    // target of 6000 gives -500, which becomes 0.
    _step(lane, saturateTo<int>(std::max<int64_t>(samples, 0)));
    if (link.outProcessed() >= link.totalOutSamples()) lane.ended = true;
  }
}

void TranscodeRun::_step(Lane& lane, int count) {
  const int status = lane.link->processFrame(count);
  _shared.stallWatch.step();
  // The end of a stream ends only this lane and is no failure of the job.
  if (status == OV_ERR_END_OF_STREAM) {
    lane.ended = true;
  } else {
    _fail(withoutWarnings(status));
  }
}

void TranscodeRun::_endRound(ProgressSchedule& schedule) {
  const std::optional<double> progress = schedule.endRound();
  if (progress && !_stopping()) {
    // Checked only when progress is due, not every round.
    if (_watchesDisk) _fail(_checkDisk());
    lendingFilters(_shared, [&] { return _hosted([&] { return _host.cbProgress(*progress); }); });
  }
  // Asked every round, whether or not progress was due. A run that was given up gets 0 from
  // `_hosted`, so it requests no stop here.
  if (lendingFilters(_shared, [&] { return _hosted([&] { return _host.cbProcess(); }); }) != 0) {
    _shared.control.requestStop();
  }
}

void TranscodeRun::_waitWhilePaused() {
  _shared.control.waitWhilePaused([&](bool paused) {
    // The watch is off before the host hears of the pause and on again only after it has heard of
    // the end, so neither the pause nor the callbacks count as a stall.
    if (paused) _shared.stallWatch.clear();
    _hosted([&] { return _host.cbPaused(paused); });
    if (!paused) _shared.stallWatch.restart();
  });
}

// For muxers that do not notice a write that fails.
int TranscodeRun::_checkDisk() const {
  const Any file = _pipe->getFilename();
  // Only exactly 0 free bytes is a failure; an output without a file name passes.
  if (!file.isValid() || ov_arch_free_disk_space(file) != 0) return OV_OK;
  ov_log()->error("Encode Error. Target disk full.");
  return OV_ERR_FAILED;
}
