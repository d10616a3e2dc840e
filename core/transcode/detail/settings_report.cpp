// The description of a job that every run writes to the debug log.

#include "core/base/dbg_log.h"
#include "core/base/util.h"
#include "core/preset/preset_manager.h"
#include "core/preset/profile.h"
#include "core/transcode/detail/transcode_run.h"

namespace {

constexpr char kFrame[] = "================";

// Frames the title with dashes, one for each byte of it, above and below.
void logHeading(const std::string& title) {
  const std::string rule(title.size(), '-');
  for (const std::string& line : {rule, title, rule}) ov_dbg()->logs(OV_LOG_DEBUG, line);
}

// The pipe's active preset goes first; without one, a builtin preset is sought by the pipe's
// profile. Null when neither exists, which the summary shows as n/a.
const OvPreset* presetOf(const OvEncodePipe& pipe) {
  if (const OvPreset* preset = pipe.activePreset()) return preset;
  const int index = ovPresetMgr()->findByProfile(pipe.getParam("profile").asInt32(OV_NO_PROFILE));
  return index < 0 ? nullptr : &ovPresetMgr()->builtinPreset(index);
}

void logSummary(const OvEncodePipe& pipe) {
  if (const Any file = pipe.getFilename(); file.isText()) ov_dbg()->debug("Output file: %s", file.utf8().c_str());
  if (const OvPreset* preset = presetOf(pipe)) {
    const int profile = preset->profile();
    // The number is the profile's index among the builtin presets, looked up again because an
    // active preset need not be one of them; it is negative when none has that profile.
    ov_dbg()->debug("Profile #%02d: '%s', %s (%d)", ovPresetMgr()->findByProfile(profile),
                    preset->get("name").utf8().c_str(), ovProfileToSym(profile), profile);
  } else {
    ov_dbg()->debug("Profile: n/a");
  }
  if (const OvMuxer* muxer = pipe.muxer()) {
    ov_dbg()->debug("Muxer: %s (%s)", muxer->displayName(), muxer->name());
  } else {
    ov_dbg()->debug("Muxer: n/a");
  }
}

}  // namespace

// Reads the pipe, the links and the muxer as they stand at the call, so they must be set up by
// then.
void TranscodeRun::_logTranscoderSettings() const {
  ov_dbg()->debug(kFrame);
  ov_dbg()->debug("Transcoding");
  logHeading("Summary");
  logSummary(*_pipe);
  ov_dbg()->debug("Stream map:");
  _task.debugOutLinks();

  logHeading("Settings");
  if (const OvMuxer* muxer = _pipe->muxer()) {
    ov_dbg()->debug("Muxer:");
    AnyDict state;
    // The muxer writes its state into a scratch dictionary, which is used for the log alone.
    muxer->store(state);
    OvUtil::debugOutDict(state, 1);
  }
  for (const TransLink* link : _task.links()) link->log();
  ov_dbg()->debug(kFrame);
}
