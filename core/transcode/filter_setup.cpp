/*
 * Collects filters in three places: an ordered front list, an ordered back list, and a map with
 * one filter for each standard name. The `add...` methods end in `addFilter` and append, while the
 * `set...` methods of the video setup end in `_setNamed` and replace. Both create their module
 * through `_createFilterInstance` and then set its parameters. `_store` finally flattens the three
 * places into a FiltersState, which is how the setup's contents leave it.
 */
#include "core/transcode/filter_setup.h"

#include <string_view>

#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/codec/detail/stored_state.h"
#include "core/transcode/detail/pipe_filters.h"

namespace {

// Hosts know this assertion by its text.
constexpr char kRestoreUnsupported[] = "TODO";

}  // namespace

OvFilterSetup::~OvFilterSetup() = default;

// Returns an owning raw pointer, which the callers here wrap in a CodecPtr at once. The failure is
// logged here, so callers need only pass it on.
OvCodec* OvFilterSetup::_createFilterInstance(const char* name) {
  CodecPtr<> filter(ov_registry()->newCodec(name));
  if (filter) {
    filter->setParam("_on", 1);
  } else {
    ov_log()->error("[OvFilterSetup::addFilter] Failed to add filter %s.", name);
  }
  return filter.release();
}

OvCodec* OvFilterSetup::addFilter(const char* name, bool front) {
  CodecPtr<> filter(_createFilterInstance(name));
  if (!filter) return nullptr;
  auto& list = front ? _front : _back;
  // Counts on from the last filter rather than from the size of the list, so numbers stay distinct
  // after a removal: with 1, 2, 3 and the second removed, the next gets 4, where the size would
  // give 3 again. Front and back count separately.
  const int last = list.empty() ? 0 : list.back()->getParam("_position").asInt32();
  setParams(*filter, {{"_position", last + 1}, {"_front", front}});
  return list.emplace_back(std::move(filter)).get();
}

void OvFilterSetup::removeFilter(OvCodec* filter) {
  // Filters are matched by address in both lists and in the map, as the caller does not say where
  // the filter is. Erasing the entry destroys the filter, so `filter` dangles afterwards.
  for (auto* list : {&_front, &_back}) std::erase_if(*list, [&](const auto& own) { return own.get() == filter; });
  std::erase_if(_namedFilters, [&](const auto& entry) { return entry.second.get() == filter; });
}

int OvFilterSetup::nrFilters(bool front, bool back) const {
  return static_cast<int>((front ? _front.size() : 0) + (back ? _back.size() : 0));
}

OvCodec* OvFilterSetup::filter(const char* name) const {
  // The front list is searched first, so with the same name in both lists the front one is found,
  // and within a list the earliest.
  for (const auto* list : {&_front, &_back}) {
    for (const auto& own : *list) {
      if (name && own->name() == std::string_view(name)) return own.get();
    }
  }
  return nullptr;
}

OvCodec* OvFilterSetup::filter(int index, bool front) const {
  const auto& list = front ? _front : _back;
  return index >= 0 && index < std::ssize(list) ? list[index].get() : nullptr;
}

OvCodec* OvFilterSetup::_add(const char* name, bool front, Params params) {
  OvCodec* filter = addFilter(name, front);
  if (filter) setParams(*filter, params);
  return filter;
}

int OvFilterSetup::_setNamed(const char* name, bool on, Params params) {
  // The old filter goes first, whatever follows: switching off and a failed creation both leave
  // none of that name, and pointers lent by the getter end here even when a new filter takes its
  // place.
  _namedFilters.erase(name);
  if (!on) return OV_OK;
  CodecPtr<> filter(_createFilterInstance(name));
  if (!filter) return OV_ERR_FAILED;
  setParams(*filter, params);
  _namedFilters[name] = std::move(filter);
  return OV_OK;
}

OvCodec* OvFilterSetup::_named(const char* name) const {
  // `find` rather than `[]`, which would insert a null entry that `_store` would then dereference.
  const auto found = _namedFilters.find(name);
  return found == _namedFilters.end() ? nullptr : found->second.get();
}

// The order is front, back, then the standard filters sorted by name, since they come from a map:
// "cropper" precedes "rotate" whichever was set first.
void OvFilterSetup::_store(FiltersState& state) const {
  state.clear();
  for (const auto* list : {&_front, &_back}) {
    for (const auto& own : *list) state.appendFilter(own->name(), storedState(*own));
  }
  for (const auto& [name, own] : _namedFilters) state.setFilter(own->name(), storedState(*own));
}

void OvVFilterSetup::store(FiltersState& state, int) const { _store(state); }

void OvVFilterSetup::restore(const FiltersState&) { OV_FAIL(kRestoreUnsupported); }

int OvVFilterSetup::setRotate(int angle) {
  // Angles are not normalized: 360 and -90 remove the filter just as 0 does, and the result is
  // still OV_OK.
  return _setNamed("rotate", angle == 90 || angle == 180 || angle == 270, {{"angle", angle}});
}

int OvVFilterSetup::setFlip(bool on, bool horizontal) {
  return _setNamed("flipper", on, {{"flip", 1}, {"horizontal", horizontal}});
}

int OvVFilterSetup::setDeinterlace(OvDeinterlaceMethod method) {
  return _setNamed("deinterlace", method != OV_DEINTERLACE_NONE, {{"deinterlace", method}});
}

int OvVFilterSetup::setCrop(int mode, int inputWidth, int inputHeight, const OvRect& crop, int padTop, int padBottom,
                            int padLeft, int padRight) {
  const int status =
      _setNamed("cropper", mode != 0, {{"inputWidth", inputWidth}, {"inputHeight", inputHeight}, {"mode", mode}});
  // Null for mode 0, where `status` is OV_OK, and after a failed creation, where it is
  // OV_ERR_FAILED. As `_setNamed` drops the old filter first, a cropper found here is the new one,
  // and `status` is OV_OK from here on.
  OvCodec* cropper = cropFilter();
  if (!cropper || mode == OV_CROP_MIDDLE || mode == OV_CROP_LETTERBOX) return status;

  setParams(*cropper, {{"padTop", padTop}, {"padLeft", padLeft}, {"padBottom", padBottom}, {"padRight", padRight}});
  // The product is taken in 64 bits, since 65536 by 65536 would overflow an int. A box of 720 by 0
  // gives 0, and no box parameters are sent.
  if (int64_t{crop.width()} * crop.height() >= 1) {
    setParams(*cropper, {{"cropWidth", crop.width()}, {"cropHeight", crop.height()}, {"moveCropBox", crop.topLeft()}});
  }
  return OV_OK;
}

OvCodec* OvVFilterSetup::addLogo(const Any& filename, int xpos, int ypos, bool front) {
  return _add("logo", front, {{"filename", filename}, {"xpos", xpos}, {"ypos", ypos}});
}

OvCodec* OvVFilterSetup::addTimecode(OvTimecodeMode mode, const Any& fontFile, bool front) {
  // Without a text the font parameter is left out altogether rather than set to an empty value, so
  // the filter keeps its own default.
  if (!fontFile.isText()) return _add("timecode", front, {{"mode", mode}});
  return _add("timecode", front, {{"font_filename", fontFile}, {"mode", mode}});
}

OvCodec* OvVFilterSetup::addBrightness(double brightness, double contrast, double gamma, bool front) {
  return _add("brightness", front, {{"brightness", brightness}, {"contrast", contrast}, {"gamma", gamma}});
}

OvCodec* OvVFilterSetup::addUserDataCallback(OvUserDataCallback callback, void* context, bool front) {
  // Both pointers are stored as plain addresses; the setup neither calls the callback nor owns the
  // context.
  return _add("userdata", front,
              {{"context", Any::pointer(context)}, {"callback", Any::pointer(reinterpret_cast<void*>(callback))}});
}

// This class sets no standard filters, so the state receives just the two lists, front before
// back.
void OvAFilterSetup::store(FiltersState& state, int) const { _store(state); }

void OvAFilterSetup::restore(const FiltersState&) { OV_FAIL(kRestoreUnsupported); }

OvCodec* OvAFilterSetup::addVolume(double volume, bool mute, bool front) {
  return _add("avol", front, {{"volume", volume}, {"mute", mute}});
}
