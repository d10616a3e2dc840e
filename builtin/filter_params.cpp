/*
 * Keeps a filter's parameters as pairs of getter and setter closures, looked up by name. Binding
 * makes such a pair around a member of the filter, and the chained calls then wrap the setter or
 * mark the parameter as described or stored. Storing reads through the getters, while restoring
 * goes through the filter's own setParam, so that its overrides and change actions take part.
 */
#include "builtin/filter_params.h"

#include <algorithm>
#include <cmath>

#include "core/base/format.h"
#include "core/codec/codec.h"

namespace {

// Both closures hold a reference to `member`, so it must stay at its address as long as the
// parameters are used. The setter accepts every value that `convert` can take, without a range
// check.
template <class Member, class Convert>
FilterParam& bindMember(FilterParams& params, std::string name, Member& member, Convert convert) {
  const auto set = [&member, convert](const Any& value) {
    member = convert(value);
    return OV_OK;
  };
  return params.add(
      std::move(name), [&member] { return Any(member); }, set);
}

// A list of allowed values takes precedence; the range and step are then left out.
AnyDict descriptorOf(const char* name, const FilterParam::Description& d) {
  return d.allowed.empty() ? OvProcessUtil::createParamDesc(name, d.type, d.gui, d.text.c_str(), d.min, d.max, d.step)
                           : OvProcessUtil::createParamDesc(name, d.type, d.gui, d.text.c_str(), d.allowed);
}

}  // namespace

std::string valueText(const Any& value) {
  if (value.isInt()) return std::to_string(value.asInt64());
  if (value.isFloat()) return ovFormat("%g", value.asDouble());
  if (value.isText()) return ovFormat("\"%s\"", value.utf8().c_str());
  return value.isValid() ? "of another type" : "none";
}

bool isFiniteNumber(const Any& value) { return value.isNumber() && std::isfinite(value.asDouble()); }

FilterParam::FilterParam(std::string name, Getter get, Setter set)
    : _name(std::move(name)), _get(std::move(get)), _set(std::move(set)) {}

// Wraps the present setter, so actions added by several calls run in the order they were added.
// The parameter needs a setter beforehand: the wrapper is never null, and would make a read-only
// one count as writable.
FilterParam& FilterParam::onChange(std::function<void()> action) {
  _set = [set = std::move(_set), action = std::move(action)](const Any& value) {
    const int status = set(value);
    if (status == OV_OK) action();
    return status;
  };
  return *this;
}

FilterParam& FilterParam::unlogged() {
  _logged = false;
  return *this;
}

FilterParam& FilterParam::describe(Description description) {
  _description = std::move(description);
  return storedOnly();
}

FilterParam& FilterParam::slider(std::string text, const Any& min, const Any& max, const Any& step) {
  return describe({min.type(), OV_GUI_SLIDER, std::move(text), min, max, step});
}

FilterParam& FilterParam::checkbox(std::string text) {
  return describe({Any::Type::Int32, OV_GUI_CHECKBOX, std::move(text)});
}

FilterParam& FilterParam::stored(Any::Type type, const Any& fallback) {
  _restoredType = type;
  _fallback = fallback;
  return storedOnly();
}

FilterParam& FilterParam::storedOnly() {
  _stored = true;
  return *this;
}

FilterParam& FilterParams::bind(std::string name, int& member) {
  return bindMember(*this, std::move(name), member, [](const Any& value) { return value.asInt32(); });
}

FilterParam& FilterParams::bind(std::string name, double& member) {
  return bindMember(*this, std::move(name), member, [](const Any& value) { return value.asDouble(); });
}

FilterParam& FilterParams::bind(std::string name, uint8_t& member) {
  // Wraps instead of clamping: 300 is kept as 44.
  return bindMember(*this, std::move(name), member, [](const Any& value) { return uint8_t(value.asInt32()); });
}

FilterParam& FilterParams::bind(std::string name, bool& member) {
  return bindMember(*this, std::move(name), member, [](const Any& value) { return value.isTrue(); });
}

FilterParam& FilterParams::bind(std::string name, Any& member) {
  return bindMember(*this, std::move(name), member, [](const Any& value) { return value; });
}

FilterParam& FilterParams::add(std::string name, FilterParam::Getter get, FilterParam::Setter set) {
  // The deque keeps its elements in place when it grows at the end, so references returned earlier
  // stay valid.
  return _params.emplace_back(std::move(name), std::move(get), std::move(set));
}

const FilterParam* FilterParams::find(const char* name) const {
  // A null name is looked up as an empty one, since a string_view cannot be made from null. Among
  // equal names the first added wins.
  const auto found = std::ranges::find(_params, std::string_view(name ? name : ""), &FilterParam::_name);
  return found != _params.end() ? &*found : nullptr;
}

AnyVector FilterParams::paramSet() const {
  AnyVector descriptors;
  for (const FilterParam& param : _params) {
    if (param._description) descriptors.append(descriptorOf(param.name(), *param._description));
  }
  return descriptors;
}

void FilterParams::store(AnyDict& state) const {
  for (const FilterParam& param : _params) {
    // A stored parameter needs a getter, as an empty one would throw here.
    if (param._stored) state.set(param._name, param.get());
  }
}

void FilterParams::restore(const AnyDict& state, OvCodec& filter,
                           const std::function<void(const FilterParam&)>& reportMismatch) const {
  for (const FilterParam& param : _params) {
    const Any& value = state[param._name];
    if (param._description) {
      if (value.type() != param._description->type) reportMismatch(param);
      // Also reached after a mismatch: a missing value sets a bound number to 0 instead of leaving
      // it as it was.
      filter.setParam(param.name(), value);
    } else if (value.type() == param._restoredType) {
      // A parameter marked by storedOnly has no restored type, which equals no value's type, and
      // no fallback, so it passes through untouched.
      filter.setParam(param.name(), value);
    } else if (param._fallback.isValid()) {
      filter.setParam(param.name(), param._fallback);
    }
  }
}
