#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/encoder.h"
#include "core/stream/buf_stream.h"

/// What the raw audio and video encoders share: their output stream and their stored state.
template <class Interface>
class RawEncoder : public Interface {
 public:
  int attachOutStream(OvBufStream* stream) override {
    this->assertInited("not inited");
    _stream = stream;
    return Interface::attachOutStream(stream);
  }

  int detachOutStream() override {
    this->assertInited("not inited");
    _stream = nullptr;
    return OV_OK;
  }

  int setParamDict(const AnyDict& params) override { return Interface::setParamDict(AnyDict(params)); }

  void store(AnyDict& state) const override {
    state = AnyDict("name", this->name());
    AnyDict& settings = state.ensureDict(kSettingsKey);
    for (const char* key : _storedParams) settings.set(key, static_cast<const OvCodec*>(this)->getParam(key));
  }

  /// Older states hold the values themselves, or the "settings" block. Returns the first value that is refused; the
  /// others are still taken.
  int restore(const AnyDict& state) override {
    if (state["name"] != this->name()) return this->setError(OV_ERR_FAILED, "restore - invalid name");
    int result = OV_OK;
    const auto restoreParam = [&](const char* key, const Any& value) {
      if (const int status = this->setParam(key, value); result == OV_OK) result = status;
    };
    if (const Any& block = state["settings"]; !state[kSettingsKey].isDict() && block.isGeneric()) {
      // A block of another size is a broken precondition for setParam, but a state comes from a file.
      if (std::ranges::count(_blockSizes, size_t(block.size())) > 0) {
        restoreParam("settings", block);
      } else {
        result = this->setError(OV_ERR_INVALID_VALUE, "The value of 'settings' is not a block of %s bytes",
                                _blockSizesText().c_str());
      }
    }
    const AnyDict& settings = state.getDict(kSettingsKey, state);
    for (const char* key : _storedParams) {
      if (settings[key].isValid()) restoreParam(key, settings[key]);
    }
    return result;
  }

 protected:
  /// The parameters that make up the state, in the order in which they are restored, and the sizes of the block that
  /// the parameter "settings" takes.
  RawEncoder(std::initializer_list<const char*> storedParams, std::initializer_list<size_t> blockSizes)
      : _storedParams(storedParams), _blockSizes(blockSizes) {}

  /// States and presets come from files: a setting that is read as a number, one of `numbers`, is refused when it is
  /// none. OV_OK, or sets and returns OV_ERR_INVALID_VALUE.
  int refuseUnlessNumber(std::string_view key, const Any& value,
                         std::initializer_list<std::string_view> numbers) const {
    if (value.isNumber() || std::ranges::find(numbers, key) == numbers.end()) return OV_OK;
    return this->setError(OV_ERR_INVALID_VALUE, "The value of '%.*s' is not a number", int(key.size()), key.data());
  }

  /// OV_OK, or sets and returns the error of an `open` without a stream.
  int checkAttached() const { return _stream ? OV_OK : this->setError(OV_ERR_FAILED, "Output stream not attached"); }

  void sendRecord(uint32_t id, void* info, uint32_t size) {
    bufstream* writer = _stream->input();
    writer->auxinfo(writer, 0, id, info, size);
  }

  OvBufStream* _stream = nullptr;  ///< Not owned.

 private:
  static constexpr char kSettingsKey[] = "settingsDict";

  std::string _blockSizesText() const {
    std::string text;
    for (const size_t size : _blockSizes) text += (text.empty() ? "" : " or ") + std::to_string(size);
    return text;
  }

  const std::vector<const char*> _storedParams;
  const std::vector<size_t> _blockSizes;
};
