#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "core/transcode/process_util.h"
#include "core/value/any_dict.h"

/// One parameter of a built-in filter: how it is read, set, described to hosts and stored.
class FilterParam {
 public:
  using Getter = std::function<Any()>;
  using Setter = std::function<int(const Any&)>;  ///< Returns what setParam is to return.

  /// What a host is told of a member of the parameter set; see OvProcessUtil::createParamDesc.
  struct Description {
    Any::Type type;
    OvGuiControl gui;
    std::string text;
    Any min = {};
    Any max = {};
    Any step = {};
    AnyVector allowed = {};
  };

  FilterParam(std::string name, Getter get, Setter set);

  /// Runs `action` after each value that was accepted.
  FilterParam& onChange(std::function<void()> action);
  /// Keeps the parameter out of the "log_setparam" trace.
  FilterParam& unlogged();

  // These add the parameter to the parameter set. Its members are stored, and restore sets them whatever the state
  // holds, after reporting a value that is missing or of another type.

  FilterParam& describe(Description description);
  /// The type is that of `min`.
  FilterParam& slider(std::string text, const Any& min, const Any& max, const Any& step = Any());
  FilterParam& checkbox(std::string text);

  // These store a parameter that is not in the parameter set.

  /// Restore sets it only to a value of that type, or else to `fallback` if that is valid.
  FilterParam& stored(Any::Type type, const Any& fallback = Any());
  /// Restore leaves it alone.
  FilterParam& storedOnly();

  const char* name() const { return _name.c_str(); }
  bool isLogged() const { return _logged; }
  bool isReadable() const { return _get != nullptr; }
  bool isWritable() const { return _set != nullptr; }
  Any get() const { return _get(); }
  int set(const Any& value) const { return _set(value); }
  const std::optional<Description>& description() const { return _description; }

 private:
  friend class FilterParams;

  std::string _name;
  Getter _get;
  Setter _set;
  bool _logged = true;
  bool _stored = false;
  std::optional<Description> _description;
  std::optional<Any::Type> _restoredType;
  Any _fallback;
};

class OvCodec;

/// A value as a message shows it: a number as it is, a text in quotes.
std::string valueText(const Any& value);
/// True for a number that is neither infinite nor NaN.
bool isFiniteNumber(const Any& value);

/// The parameters of one built-in filter, in the order of its parameter set. A filter fills it in its constructor:
///
///     _params.bind("gamma", _gamma).slider("Gamma", -1.0, 1.0).onChange([this] { _buildTables(); });
///     _params.bind("positionX", _x).stored(Any::Type::Int32, -1);
///     _params.readOnly("valid", [this] { return _logo.inited; });
class FilterParams {
 public:
  // Parameters that are a member of the filter. A number of another kind is converted; any other value reads as 0.

  FilterParam& bind(std::string name, int& member);
  FilterParam& bind(std::string name, double& member);
  /// Reads as Int32 and keeps the lowest byte.
  FilterParam& bind(std::string name, uint8_t& member);
  /// Reads as Int32 0 or 1 and takes the truth of any value.
  FilterParam& bind(std::string name, bool& member);
  /// Keeps a copy of whatever it is given.
  FilterParam& bind(std::string name, Any& member);

  FilterParam& add(std::string name, FilterParam::Getter get, FilterParam::Setter set);
  FilterParam& readOnly(std::string name, FilterParam::Getter get) { return add(std::move(name), std::move(get), {}); }
  FilterParam& writeOnly(std::string name, FilterParam::Setter set) { return add(std::move(name), {}, std::move(set)); }

  /// Null when there is none of that name.
  const FilterParam* find(const char* name) const;
  /// The descriptors of the parameter set.
  AnyVector paramSet() const;
  /// Adds the stored parameters to `state`.
  void store(AnyDict& state) const;
  /// Hands the stored parameters to the setParam of `filter`, whose results do not count. `reportMismatch` is called
  /// for each member of the parameter set whose value is missing or of another type.
  void restore(const AnyDict& state, OvCodec& filter,
               const std::function<void(const FilterParam&)>& reportMismatch) const;

 private:
  std::deque<FilterParam> _params;
};
