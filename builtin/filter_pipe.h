#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/base/detail/outcome.h"
#include "core/base/exception.h"
#include "core/codec/codec_ptr.h"
#include "core/codec/detail/guarded_call.h"

/// What the video and the audio pipe share: a chain of filters that they own. `Interface` is OvVProcessPipe or
/// OvAProcessPipe. A pipe has no settings, and leaves the state of its codec base alone.
template <class Interface, class Filter>
class FilterPipe : public Interface {
 public:
  /// Initialises the filters that are not yet.
  int init() override {
    for (const auto& filter : _filters) {
      const int status = filter->getState() == OvCodec::State::Constructed ? filter->init() : OV_OK;
      if (status != OV_OK) return status;
    }
    return OV_OK;
  }

  int setParam(const char*, const Any&) override { return OV_OK; }
  void getParam(const char*, Any&) const override {}
  using OvCodec::getParam;

  /// Sets "filters" only. Without a "name" the result cannot be restored.
  void store(AnyDict& state) const override {
    AnyVector states;
    for (const auto& filter : _filters) filter->store(states.append(AnyDict()));
    state.set("filters", std::move(states));
  }

  int insertFilter(Filter* filter, int position) override {
    if (!filter) return OV_ERR_INVALID_ARG;
    if (isChainFixed()) return OV_ERR_STATE;
    _filters.emplace(_holds(position) ? _filters.begin() + position : _filters.end(), filter);
    return OV_OK;
  }

  int removeFilter(int position) override {
    OV_ASSERT(_holds(position), "unknown pos");
    if (isChainFixed()) return OV_ERR_STATE;
    _filters.erase(_filters.begin() + position);
    return OV_OK;
  }

  int clearFilters() override {
    if (isChainFixed()) return OV_ERR_STATE;
    _filters.clear();
    return OV_OK;
  }

  Filter* filter(int index) const override { return _holds(index) ? _filters[index].get() : nullptr; }
  int count() const override { return static_cast<int>(_filters.size()); }

  Filter* filterByName(const char* name, int n) const override {
    if (!name || n < 0) return nullptr;
    for (const auto& filter : _filters) {
      if (isNamed(*filter, name) && n-- == 0) return filter.get();
    }
    return nullptr;
  }

 protected:
  /// While this is true the chain cannot be changed.
  virtual bool isChainFixed() const { return false; }

  static bool isNamed(const Filter& filter, std::string_view name) { return filter.name() == name; }

  /// Opens the filters in order, each followed by `check(filter)`. On a failure or an exception it closes those that it
  /// opened, so that the pipe can be opened again.
  template <class Check>
  int openFilters(Check check) {
    int opened = 0;
    int status = OV_OK;
    try {
      while (status == OV_OK && opened < count()) {
        status = _filters[opened]->open();
        if (status == OV_OK) status = check(*_filters[opened++]);
      }
    } catch (...) {
      closeFilters(opened);
      throw;
    }
    if (status != OV_OK) closeFilters(opened);
    return status;
  }

  /// Closes the first `n` filters and returns the first failure.
  int closeFilters(int n) {
    int result = OV_OK;
    for (int i = 0; i < n; ++i) result = firstFailure(result, _filters[i]->close());
    return result;
  }

  /// For destructors, which must not pass on what a filter throws.
  void closeQuietly() {
    if (_open) guardedCall(this->name(), [this] { return this->close(); });
  }

  std::vector<CodecPtr<Filter>> _filters;
  bool _open = false;

 private:
  bool _holds(int index) const { return index >= 0 && index < count(); }
};
