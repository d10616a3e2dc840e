#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/codec/codec.h"
#include "core/media/frame.h"

/// Holds a codec's thread inside a call until the test lets it go.
class Gate {
 public:
  /// For the test: returns once a codec has arrived.
  void waitUntilReached() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _reached; });
  }

  /// For the test: the gate stays open from now on.
  void release() {
    const std::scoped_lock lock(_mutex);
    _released = true;
    _changed.notify_all();
  }

  /// For the codec.
  void pass() {
    std::unique_lock lock(_mutex);
    _reached = true;
    _changed.notify_all();
    _changed.wait(lock, [&] { return _released; });
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _reached = false;
  bool _released = false;
};

/// Records what the codecs of the test plug-in are given, and tells them how to behave. Any thread may use it.
///
/// An event is named "<module>.<operation>", as in "testvenc.writeFrame". Setting a parameter is the event
/// "<module>.set.<name>"; the end of a codec is "<module>.destroy". A rule applies to every call of its event after the
/// next `skip`, until another rule replaces it.
class TestControl {
 public:
  /// Runs on the codec's thread before the operation; a result other than OV_OK is returned in its place.
  using Hook = std::function<int(const OvCodec& codec, const Any& argument)>;

  // Rules

  void on(const std::string& event, Hook hook, int skip = 0) { _setRule(event, {std::move(hook), false, skip}); }
  /// For a parameter, OV_ERR_INVALID_PARAM means the usual rejection, by exception unless those are disabled.
  void fail(const std::string& event, int status = OV_ERR_FAILED, int skip = 0) {
    on(
        event, [status](const OvCodec&, const Any&) { return status; }, skip);
  }
  /// The plug-in throws an OvFileException whose message is the event's name.
  void raise(const std::string& event, int skip = 0) { _setRule(event, {nullptr, true, skip}); }
  std::shared_ptr<Gate> block(const std::string& event, int skip = 0) {
    auto gate = std::make_shared<Gate>();
    const auto wait = [gate](const OvCodec&, const Any&) {
      gate->pass();
      return OV_OK;
    };
    on(event, wait, skip);
    return gate;
  }
  void clearRule(const std::string& event) { _setRule(event, {}); }
  /// What getParam gives for `param` on every codec of the module, whatever has been set.
  void answer(const std::string& module, const std::string& param, const Any& value) {
    const std::scoped_lock lock(_mutex);
    _answers[module + '.' + param] = value;
  }

  // Records

  /// The names of the events that begin with `prefix`, in order.
  std::vector<std::string> events(const std::string& prefix = "") const {
    const std::scoped_lock lock(_mutex);
    std::vector<std::string> names;
    for (const Call& call : _calls) {
      if (call.event.starts_with(prefix)) names.push_back(call.event);
    }
    return names;
  }
  /// The argument of each call of the event; several arguments come as a vector.
  AnyVector arguments(const std::string& event) const {
    const std::scoped_lock lock(_mutex);
    AnyVector values;
    for (const Call& call : _calls) {
      if (call.event == event) values.append(call.argument);
    }
    return values;
  }
  int count(const std::string& event) const { return arguments(event).size(); }
  /// The value that the parameter was last given; invalid when it never was.
  Any lastSet(const std::string& module, const std::string& param) const {
    return arguments(module + ".set." + param).popBack();
  }
  /// Copies of the frames that the module's codecs were given.
  std::vector<OvFrame> frames(const std::string& module) const { return _copyOf(_frames, module); }
  /// The bytes of the samples that the module's codecs were given.
  std::string samples(const std::string& module) const { return _copyOf(_samples, module); }
  void clearRecords() {
    const std::scoped_lock lock(_mutex);
    _calls.clear();
    _frames.clear();
    _samples.clear();
  }

  // The codecs' side, defined in the plug-in.

  /// Records the event and carries out its rule.
  int enter(const OvCodec& codec, const std::string& operation, const Any& argument);
  /// Throws as `enter` does when a rule says that the event raises, and records nothing: for a module's create, which
  /// has no codec yet.
  void raiseIfTold(const std::string& event);
  /// False when the test has given no answer.
  bool findAnswer(const OvCodec& codec, const char* param, Any& value) const;
  void recordFrame(const OvCodec& codec, const OvFrame& frame);
  void recordSamples(const OvCodec& codec, std::string_view bytes);

 private:
  struct Rule {
    Hook hook;
    bool raises = false;
    int skip = 0;
  };
  struct Call {
    std::string event;
    Any argument;
  };

  void _setRule(const std::string& event, Rule rule) {
    const std::scoped_lock lock(_mutex);
    _rules[event] = std::move(rule);
  }
  template <class T>
  T _copyOf(const std::map<std::string, T>& records, const std::string& module) const {
    const std::scoped_lock lock(_mutex);
    return records.contains(module) ? records.at(module) : T();
  }

  mutable std::mutex _mutex;
  std::map<std::string, Rule> _rules;
  std::map<std::string, Any> _answers;
  std::vector<Call> _calls;
  std::map<std::string, std::vector<OvFrame>> _frames;
  std::map<std::string, std::string> _samples;
};

/// Inside the plug-in: its one control, which tests find in the plug-in's attribute "control".
TestControl& testControl();
