#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/record.h"

/// The "PresetMeta" entry of a preset from a file: where a host shows it, and what its users may change.
class OV_API OvPresetMeta : public OvRecord<OvPresetMeta, AnyDict> {
 public:
  OvPresetMeta() = default;
  OvPresetMeta(const AnyDict& dict) : OvRecord(dict) {}
  OvPresetMeta(const OvPresetMeta& other) = default;
  OvPresetMeta& operator=(const OvPresetMeta& other) = default;
  ~OvPresetMeta() override;

  /// The name of the group that an extended preset joins, or null.
  const char* preferredGroup() const { return get("preferredGroup").asString(); }

  // Each overrides the encoder's parameter of the same name, and is null when the preset does not.

  const Any* palRange() const { return _entry("palRange"); }
  const Any* sizeRange() const { return _entry("sizeRange"); }
  const Any* aspectRange() const { return _entry("aspectRange"); }
  const Any* framerateRange() const { return _entry("framerateRange"); }
  const Any* bitrateRange() const { return _entry("bitrateRange"); }
  const Any* allowedTypes() const { return _entry("allowedTypes"); }

  // The components whose advanced settings a host can be asked to hide.

  static constexpr int OV_AUDIO_SETTINGS = 8;
  static constexpr int OV_VIDEO_SETTINGS = 9;
  static constexpr int OV_MUXER_SETTINGS = 10;

  bool disableAdvanced(int component) const;

 protected:
  OvPresetMeta(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}

 private:
  const Any* _entry(const char* key) const;
};
