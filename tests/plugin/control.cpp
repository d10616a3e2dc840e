/*
 * Looks up the test's rules and answers by event or parameter name and stores what codecs receive,
 * with one mutex guarding the shared maps.
 */
#include "tests/plugin/control.h"

#include "core/base/exception.h"

TestControl& testControl() {
  static TestControl control;
  return control;
}

int TestControl::enter(const OvCodec& codec, const std::string& operation, const Any& argument) {
  const std::string event = codec.name() + ('.' + operation);
  Rule rule;
  {
    const std::scoped_lock lock(_mutex);
    _calls.push_back({event, argument});
    const auto found = _rules.find(event);
    // With a skip of 2, successive calls see 2, 1 and 0, so the third is the first to get the
    // rule.
    if (found != _rules.end() && found->second.skip-- <= 0) rule = found->second;
  }
  if (rule.raises) throw OvFileException(event.c_str());
  // Runs on a copy with the mutex released, so a hook that waits at a gate does not lock the test
  // out.
  return rule.hook ? rule.hook(codec, argument) : OV_OK;
}

void TestControl::raiseIfTold(const std::string& event) {
  bool raises = false;
  {
    const std::scoped_lock lock(_mutex);
    const auto found = _rules.find(event);
    // Testing `raises` first leaves the skip count of a hook rule untouched.
    raises = found != _rules.end() && found->second.raises && found->second.skip-- <= 0;
  }
  if (raises) throw OvFileException(event.c_str());
}

bool TestControl::findAnswer(const OvCodec& codec, const char* param, Any& value) const {
  const std::scoped_lock lock(_mutex);
  const auto found = _answers.find(std::string(codec.name()) + '.' + param);
  if (found == _answers.end()) return false;
  value = found->second;
  return true;
}

void TestControl::recordFrame(const OvCodec& codec, const OvFrame& frame) {
  const std::scoped_lock lock(_mutex);
  _frames[codec.name()].push_back(frame);
}

void TestControl::recordSamples(const OvCodec& codec, std::string_view bytes) {
  const std::scoped_lock lock(_mutex);
  _samples[codec.name()] += bytes;
}
