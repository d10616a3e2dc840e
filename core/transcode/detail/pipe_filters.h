#pragma once

// How the builders of video and audio pipes make their filters.

#include <initializer_list>
#include <utility>
#include <vector>

#include "core/base/exception.h"
#include "core/base/log_buffer.h"
#include "core/base/util.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/module.h"
#include "core/codec/plugin.h"

/// Whether a module comes from a plug-in library, not with the library itself.
inline bool comesFromAPlugin(const OvModule& module) {
  return module.plugin() && module.plugin()->getAttr("filename") != "builtin";
}

template <class Filter>
using FilterList = std::vector<CodecPtr<Filter>>;

/// Sets the parameters in the order given, which setParamDict does not.
inline void setParams(OvCodec& codec, std::initializer_list<std::pair<const char*, Any>> params) {
  for (const auto& [name, value] : params) codec.setParam(name, value);
}

/// A codec of a module that the library brings with it; an assertion if that is missing.
template <class Interface>
CodecPtr<Interface> requireCodec(const char* name, std::initializer_list<std::pair<const char*, Any>> params = {}) {
  CodecPtr<Interface> codec = createCodec<Interface>(name);
  OV_ASSERT(codec, ovFormat("can not create module %s", name));
  setParams(*codec, params);
  return codec;
}

/// The active ones among a host's filters, restored from their states and in the order of their positions.
/// Those that cannot be made are reported in the message buffer and left out.
template <class Filter>
struct CustomFilters {
  explicit CustomFilters(const AnyVector& states) {
    AnyVector frontStates;
    AnyVector backStates;
    OvUtil::getSortedEffects(states, frontStates, backStates, true);
    for (const Any& state : frontStates) _restoreInto(front, state.asDict());
    for (const Any& state : backStates) _restoreInto(back, state.asDict());
  }

  bool empty() const { return front.empty() && back.empty(); }

  FilterList<Filter> front;
  FilterList<Filter> back;

 private:
  static void _restoreInto(FilterList<Filter>& filters, const AnyDict& state) {
    const char* name = state["name"].asString();
    if (!name) return;
    CodecPtr<Filter> filter = createCodec<Filter>(name);
    if (!filter) {
      ov_log()->error("Can not restore filter %s, non existent filter", name);
    } else if (filter->restore(state) != OV_OK) {
      ov_log()->error("Can not restore filter %s from state dict", name);
    } else {
      filters.push_back(std::move(filter));
    }
  }
};

/// Hands the filter, unless it is null, to the end of a pipe that is not open.
template <class Pipe, class Filter>
void appendToPipe(Pipe& pipe, CodecPtr<Filter>& filter) {
  if (!filter) return;
  OV_ASSERT(pipe.insertFilter(filter.get(), -1) == OV_OK);
  filter.release();
}
