#include "core/codec/file_mux_config.h"

#include <iterator>
#include <utility>

#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/value/any_vector.h"

namespace {

constexpr char kStateName[] = "muxFileConfig";

}  // namespace

void OvFileMuxConfig::removeStream(int index) {
  if (index >= 0 && index < nrStreams()) _streams.erase(std::next(_streams.begin(), index));
}

OvElementaryStream& OvFileMuxConfig::at(int index) {
  return const_cast<OvElementaryStream&>(std::as_const(*this).at(index));
}

const OvElementaryStream& OvFileMuxConfig::at(int index) const {
  OV_ASSERT(index >= 0 && index < nrStreams());
  return *std::next(_streams.begin(), index);
}

void OvFileMuxConfig::store(AnyDict& state) const {
  AnyVector inputs;
  for (const OvElementaryStream& stream : _streams) {
    AnyDict input;
    stream.store(input);
    inputs.append(std::move(input));
  }
  state.set("name", kStateName);
  state.set("filename", filename);
  state.set("inputs", std::move(inputs));
}

int OvFileMuxConfig::restore(const AnyDict& state) {
  clear();
  if (state["name"] != kStateName) return OV_ERR_FAILED;
  if (state["filename"].isText()) filename = state["filename"];
  for (const Any& input : state.getVector("inputs")) {
    if (input.isDict()) _streams.emplace_back().restore(input.asDict());
  }
  return OV_OK;
}
