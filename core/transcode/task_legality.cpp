// The formats into which Dolby audio may be converted.

#include <string_view>

#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/module.h"
#include "core/codec/plugin_names.h"
#include "core/codec/registry.h"
#include "core/transcode/detail/channel_defaults.h"
#include "core/transcode/detail/link_support.h"
#include "core/transcode/task.h"
#include "core/value/bitrate.h"

namespace {

// Written into the link by `checkLegal`, so that Dolby into Dolby is passed through and not
// encoded again.
constexpr int kPassThroughRequired = 2;  // A smart-render mode.
constexpr int kMostChannels = 2;
constexpr int kMostWmaBitrate = 32000;

struct Verdict {
  int status;
  Any message;
};

// The MPEG and AMR encoders pass whatever their channel count. AAC and WMA are limited to 2
// channels, and WMA also to a target of 32000: WMA at 32000 in stereo passes, AAC with 6 channels
// does not. Dolby encoders never get here, as `checkLegal` sends them to `checkPassThrough`.
bool mayEncodeDolby(const OvCodec& encoder) {
  const std::string_view name = encoder.name();
  if (isOneOf(name, {OV_PLUGIN_MPEG_AUDIO_ENCODER, OV_PLUGIN_AMR_ENCODER})) return true;
  if (encoder.getParam("channels").asInt32() > kMostChannels) return false;
  return name == OV_PLUGIN_AAC_ENCODER ||
         (name == OV_PLUGIN_WMA_ENCODER && encoder.getParam("bitrate").asBitrate().target <= kMostWmaBitrate);
}

// The display names of the link's active filters, but for the converters.
AnyVector effectsOf(const TransLink& link) {
  AnyVector effects;
  const FiltersState* filters = link.processParams().filters();
  for (const Any& name : filters ? filters->names(true) : AnyVector()) {
    if (isOneOf(name.asString(""), {"srconvert", "chconvert", "aquant"})) continue;
    const OvModule* module = ov_registry()->module(name.asString(""));
    // A filter whose module is not registered is still listed, under its internal name, so it
    // cannot slip past the check for an empty list.
    effects.append(module ? Any(module->displayName()) : name);
  }
  return effects;
}

// The decoder's description comes first, since the encoder is asked about it last. Filters rule
// out a pass-through because they would have to change decoded audio.
Verdict checkPassThrough(const TransLink& link) {
  const Any description = smartRenderParams(link);
  if (!description.isDict()) return {OV_ERR_FAILED, "Decoder does not support smart rendering"};
  if (const AnyVector effects = effectsOf(link); !effects.empty()) {
    return {OV_ERR_FAILED, ovFormat("Not possible to use audio filters when both input and output audio formats are "
                                    "Dolby. Please remove following filters: %s.",
                                    effects.join(", ").utf8().c_str())};
  }
  const OvCodec& encoder = encoderOf(link);
  const Any answer = askSmartRenderPossible(encoder, description);
  // An answer that is not a number counts as a failure. The text is read after the question, so
  // that it can reflect this answer.
  return {answer.isNumber() ? answer.toInt32() : OV_ERR_FAILED, encoder.errorDesc()};
}

}  // namespace

// Goes through all audio links but gives at most one reason of each failing kind. The reasons are
// not stored as the task's last error, so a caller who wants them must pass `messages`, which is
// emptied even when the option is off.
int OvTask::checkLegal(AnyVector* messages) {
  if (messages) messages->clear();
  if (!ov_registry()->getDbgOption("ft_5657")) return OV_OK;

  AnyVector reasons;
  bool illegal = false;
  bool passThroughFailed = false;
  bool warned = false;
  for (TransLink* link : linksOfType(*this, OV_STREAM_AUDIO)) {
    if (link->decoder()->getAudioParam(link->decStreamNr(), "codec") != "Dolby") continue;
    const OvCodec& encoder = encoderOf(*link);
    if (isDolbyEncoder(encoder.name())) {
      // Set before the `continue` below, so that Dolby links after a failed one get the mode too.
      // The check therefore changes the task.
      link->processParams().setSmartRender(kPassThroughRequired);
      if (passThroughFailed) continue;
      const auto [status, message] = checkPassThrough(*link);
      // A plain assignment is enough: this line is reached only while the flag is still false.
      passThroughFailed = status == OV_ERR_FAILED;
      warned = warned || status == OV_WARNINGS;
      if (status == OV_ERR_FAILED || status == OV_WARNINGS) reasons.append(message);
    } else if (!illegal && !mayEncodeDolby(encoder)) {
      illegal = true;
      reasons.append(
          ovFormat("Attempted to transcode from Dolby to %s. Dolby audio can be transcoded only into Dolby, "
                   "MPEG1 Layer 2,WMA up to 32kbps/2 channels, or AAC up to 2 channels.",
                   encoder.name()));
      ov_log()->logs(OV_LOG_ERROR, reasons.back());
    }
  }
  if (messages) *messages = reasons;
  // A failure outranks warnings, though `messages` then holds the reasons for both.
  if (illegal || passThroughFailed) return OV_ERR_ILLEGAL_TASK;
  return warned ? OV_WARNINGS : OV_OK;
}
