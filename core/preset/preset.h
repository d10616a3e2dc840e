#pragma once

#include "core/base/export.h"
#include "core/codec/interface_id.h"
#include "core/preset/preset_meta.h"
#include "core/preset/profile.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/record.h"

class OvEncodePipe;

/// The recipe for an output file.
///
/// A built-in preset is made by OvPresetMgr and lists the encoders and muxers that its profile allows. A custom preset
/// is the stored state of an encode pipe ("muxer", "streams", "programs") with the profile of the built-in preset that
/// it is based on. Texts and references that the accessors give lead into this preset or into its base.
class OV_API OvPreset : public OvRecord<OvPreset, AnyDict> {
 public:
  /// A custom preset named "<invalid>", without a profile.
  OvPreset();
  /// An empty custom preset on that base.
  OvPreset(int profile, const char* name);
  /// A copy, completed with what the default constructor sets: one without a "custom" entry is custom.
  OvPreset(const AnyDict& dict);
  OvPreset(const OvPreset& other);
  /// A custom preset with the current settings of `pipe`.
  OvPreset(const OvEncodePipe* pipe, const char* name, bool unused = false);
  OvPreset& operator=(const OvPreset& other) = default;
  ~OvPreset() override;

  bool isCustom() const { return get("custom").isTrue(); }
  bool isBuiltin() const { return !isCustom(); }
  int profile() const { return get("profile").asInt32(); }
  /// Null when "name" is not narrow text, as in the empty preset that stands for a missing one.
  const char* name() const { return get("name").asString(); }
  /// For user presets only; the name of a built-in or extended preset is a broken precondition.
  void setName(const char* name);
  /// Null when there is none.
  const char* shortName() const { return get("shortName").asString(); }
  void setShortName(const char* name) { set("shortName", name); }
  /// A line for users about the format and codecs; Any::null() when there is none.
  const Any& info() const;
  /// Takes text, or an invalid value for none.
  void setInfo(const Any& info);
  /// Whether the preset came from a file of extended presets.
  bool isOem() const { return getInt32("#oem") == 1; }
  void setOem(bool oem) { set("#oem", oem); }
  bool isDisabled() const { return getInt32("disabled") != 0; }
  void setDisabled(bool disabled);
  /// The command to run after a successful transcode; invalid when there is none.
  Any postprocessCmd() const;
  /// For user presets only.
  void setPostprocessCmd(const Any& command);
  /// Null when there is none.
  const OvPresetMeta* presetMeta() const;

  // Validity. The verdict is kept in the entry "#valid" until that entry is removed. A const preset uses the kept
  // verdict; where there is none, it judges once and keeps what it finds aside, under a lock, until the preset
  // changes or the presets are built anew, so that reading never writes the preset and costs about what a kept
  // verdict does.

  bool isValid() const;
  bool isValid();
  /// Judges anew, a user preset by applying it to a new encode pipe, and keeps the verdict, even of a const preset, so
  /// this call is a write. False, and no verdict kept, when none can be made.
  bool checkValid() const;
  /// Why the preset was found invalid: the kept reason, or, where no verdict is kept, the reason found now.
  Any error() const;

  // What a custom preset has stored. Whatever is missing is the shared empty container.

  const AnyDict& muxerParams() const { return getDict("muxer"); }
  const AnyVector& programs() const { return getVector("programs"); }
  /// Counts the streams whose type has a bit in `typeMask`.
  int nrStreams(int typeMask) const;
  /// The entry of stream `index` of an OV_STREAM_ type, or of the last one when there are fewer. With a `codec`, the
  /// last entry up to that one which has this encoder. Not for built-in presets.
  const AnyDict& streamParams(int type, int index, const char* codec = nullptr) const;
  /// A copy of a custom preset that is based on OV_PROFILE_UNRESTRICTED; a built-in one is copied as it is.
  OvPreset toNone(int unused = 0) const;

  // What the base preset allows, as module names; nothing when the base is missing. A `type` is
  // OV_INTERFACE_VIDEO_ENCODER or OV_INTERFACE_AUDIO_ENCODER, and a null `muxer` is the default one.

  /// For custom presets only. Null when there is none; valid until the next OvPresetMgr::update.
  const OvPreset* getBasePreset() const;
  const AnyVector& muxers() const;
  const AnyVector& codecs(int type) const;
  const AnyVector& videoCodecs() const { return codecs(OV_INTERFACE_VIDEO_ENCODER); }
  const AnyVector& audioCodecs() const { return codecs(OV_INTERFACE_AUDIO_ENCODER); }
  /// The stored muxer, or else the first that is allowed; null when there is neither.
  const char* defaultMuxer() const;
  bool muxerAllowed(const char* muxer) const;
  bool isCompatible(const char* codec, const char* muxer = nullptr) const;
  AnyVector getCompatible(const char* muxer, int type) const;

 protected:
  friend OvRecord;

  OvPreset(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}
  /// "PresetMeta" is an OvPresetMeta.
  static void _adoptPlace(std::string_view key, Any& value);

 private:
  friend class OvPresetMgr;
  friend class OvUserPresets;

  /// A built-in preset. Each list is a Vector, a single name or invalid.
  OvPreset(int profile, const char* name, const Any& video, const Any& audio, const Any& muxers);

  /// Sets "info" unless there is one, from `pipe` or, when that is null, from a new one. True when it was set.
  bool createInfo(const OvEncodePipe* pipe);

  void _complete();
  bool _isUserPreset() const { return isCustom() && !isOem(); }
  const AnyVector& _allowed(const char* key) const;
  /// Judges without keeping: false when no verdict can be made, else true, with the reason in `error` for an invalid
  /// preset and an invalid `error` for a valid one.
  bool _judge(Any& error) const;
  /// `_judge`, through the verdicts kept aside for const presets.
  bool _judgeAside(Any& error) const;
  bool _judgeWithPipe(Any& error) const;
  /// Keeps the verdict, which is "valid" for an invalid `error`, and returns it.
  bool _keepVerdict(const Any& error) const;
};

/// The "codec" dictionary of an entry of "streams", or AnyDict::null().
OV_API const AnyDict& streamCodecDict(const AnyDict& stream);
/// The name of the encoder in an entry of "streams", or null.
OV_API const char* streamCodecName(const AnyDict& stream);
