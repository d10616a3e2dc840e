#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/base/export.h"
#include "core/captions/text_rendering_options.h"
#include "core/codec/codec_ptr.h"
#include "core/media/user_data.h"
#include "core/transcode/filter_modes.h"
#include "core/transcode/filters_state.h"
#include "core/value/geometry.h"

/// Puts the filters of one link together, for ProcessParams::setFilters. Filters at the front see the input as it is
/// decoded, those at the back as it will be encoded.
///
/// The setup owns its filters, which only hold parameters and never run; a pointer is lent until its filter is removed
/// or replaced. A module that cannot be created is reported in the message buffer, and gives null or OV_ERR_FAILED.
class OV_API OvFilterSetup {
 public:
  OvFilterSetup() = default;
  OvFilterSetup(const OvFilterSetup&) = delete;
  OvFilterSetup& operator=(const OvFilterSetup&) = delete;
  virtual ~OvFilterSetup();

  /// Replaces the contents of `state`.
  virtual void store(FiltersState& state, int unused = 0) const = 0;
  /// Not supported: an assertion in both setups.
  virtual void restore(const FiltersState& state) = 0;
  /// Appends a filter of that module, switched on.
  virtual OvCodec* addFilter(const char* name, bool front);
  /// Destroys any filter of the setup; another pointer is ignored.
  virtual void removeFilter(OvCodec* filter);

  // These know only the filters that were added, not those that OvVFilterSetup sets. They give null when there is none.
  virtual int nrFilters(bool front, bool back) const;
  virtual OvCodec* filter(const char* name) const;
  virtual OvCodec* filter(int index, bool front) const;

 protected:
  using Params = std::initializer_list<std::pair<const char*, Any>>;

  /// A filter that is switched on, which the caller owns; null on failure.
  OvCodec* _createFilterInstance(const char* name);
  /// `addFilter`, and then the parameters in their order.
  OvCodec* _add(const char* name, bool front, Params params);
  /// Replaces the one standard filter of that name: with `on` by a new one with these parameters, else by none.
  int _setNamed(const char* name, bool on, Params params);
  OvCodec* _named(const char* name) const;
  void _store(FiltersState& state) const;

 private:
  std::vector<CodecPtr<>> _front;
  std::vector<CodecPtr<>> _back;
  std::map<std::string, CodecPtr<>> _namedFilters;
};

/// The filters of a video link. Besides those that are added, it keeps at most one of each standard filter, which its
/// setter replaces and its getter lends.
class OV_API OvVFilterSetup : public OvFilterSetup {
 public:
  void store(FiltersState& state, int unused = 0) const override;
  void restore(const FiltersState& state) override;

  /// Clockwise; any angle but 90, 180 and 270 means none.
  int setRotate(int angle);
  int setFlip(bool on, bool horizontal);
  int setDeinterlace(OvDeinterlaceMethod method);
  /// `mode` is an OvCropMode, or 0 for none. The box and the padding count only in the modes that can be adjusted; an
  /// empty box leaves that of the mode.
  int setCrop(int mode, int inputWidth, int inputHeight, const OvRect& crop = OvRect(), int padTop = 0,
              int padBottom = 0, int padLeft = 0, int padRight = 0);
  OvCodec* rotateFilter() const { return _named("rotate"); }
  OvCodec* flipFilter() const { return _named("flipper"); }
  OvCodec* deinterlaceFilter() const { return _named("deinterlace"); }
  OvCodec* cropFilter() const { return _named("cropper"); }

  /// `filename` names a PNG file.
  OvCodec* addLogo(const Any& filename, int xpos, int ypos, bool front);
  /// A `fontFile` that is no text leaves the default font.
  OvCodec* addTimecode(OvTimecodeMode mode, const Any& fontFile, bool front);
  /// Each value runs from -1 to 1, with 0 for no change.
  OvCodec* addBrightness(double brightness, double contrast, double gamma, bool front);
  /// The two pointers do not survive saving the state to a file.
  OvCodec* addUserDataCallback(OvUserDataCallback callback, void* context, bool front);
};

/// The filters of an audio link.
class OV_API OvAFilterSetup : public OvFilterSetup {
 public:
  void store(FiltersState& state, int unused = 0) const override;
  void restore(const FiltersState& state) override;

  /// `volume` is in decibels.
  OvCodec* addVolume(double volume, bool mute, bool front);
};
