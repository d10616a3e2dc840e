#pragma once

#include <cstdint>
#include <source_location>

#include "core/base/export.h"
#include "core/base/format.h"
#include "core/base/status.h"
#include "core/codec/interface_id.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"

class OvModule;

/// The base of every processing object: decoders, encoders, muxers, sinks, filters and pipes.
/// A codec is used by one thread at a time, and is destroyed before the plug-in that it came from is unloaded.
///
/// A class that overrides `getParam` adds `using OvCodec::getParam;` to keep the one-argument form visible.
class OV_API OvCodec {
 public:
  enum class State : int32_t { Constructed = 1, Initialized = 2, Open = 3 };

  OvCodec(const OvCodec&) = delete;
  OvCodec& operator=(const OvCodec&) = delete;
  virtual ~OvCodec();

  /// Frees a codec that came from the registry or a factory; null is ignored.
  static void destroy(OvCodec* codec);

  /// Moves from Constructed to Initialized; OV_ERR_FAILED in any other state.
  virtual int init();
  /// A rejected name or value throws OvParamException, or gives OV_ERR_INVALID_PARAM when exceptions are disabled.
  /// The base rejects every name: call it for those that you do not handle.
  virtual int setParam(const char* name, const Any& value) = 0;
  /// `value` may carry an argument in. For a name that the codec does not know the base leaves it as it came, but many
  /// codecs, built-in ones among them, make it invalid: a value put in beforehand is no default.
  virtual void getParam(const char* name, Any& value) const;
  /// Sets the entries in key order, skipping those that throw OvParamException; returns the OR of the other results.
  virtual int setParamDict(const AnyDict& params);
  virtual int open() = 0;
  virtual int close() = 0;
  virtual int process();
  /// The object, already cast to the interface with that OV_INTERFACE_ id, or null. See also codecCast.
  virtual void* getInterface(int id) const = 0;
  /// The registry name of the module; "unnamed" without one.
  virtual const char* name() const;
  /// Writes the codec's state. Its "name" is always name(); the base adds the parameter "settings".
  virtual void store(AnyDict& state) const;
  /// OV_ERR_FAILED for the state of a codec with another name.
  virtual int restore(const AnyDict& state);

  /// Invalid for an unknown name.
  Any getParam(const char* name) const;
  const char* displayName() const;
  /// The text of the last error, empty when there is none; valid until the next error is set.
  const char* errorDesc() const;
  const char* getErrorDesc() const { return errorDesc(); }
  int errorCode() const { return _errorCode; }
  int getErrorCode() const { return _errorCode; }
  State getState() const { return _state; }
  /// Null for a codec that was made without a module, or has outlived it.
  const OvModule* module() const { return _module; }
  /// The module's attribute; invalid without a module.
  Any getAttr(const char* name) const;

  // Services for codec libraries written in C, by name: the address of a function, or null for an unknown name.

  /// "malloc", "free", "err_printf", "wrn_printf", "inf_printf", "prg_printf", "yield" and "prompt_index_mode".
  static void* get_rc(const char* name);
  /// The four printers, with or without "_ex", taking a context before the format; and "prompt_index_mode".
  static void* get_rc_ex(void* context, const char* name);
  /// "dbg_printf", which takes two ignored values before the format, and all that get_rc knows.
  static void* get_rc_dbg(const char* name);

 protected:
  explicit OvCodec(const OvModule* module = nullptr);

  void setState(State state) { _state = state; }

  // The error setters log a non-zero code and return the code. They are const because queries can fail too.

  /// Keeps the last text, unless the code is OV_OK.
  int setError(int code) const;
  /// The text is cut at 1023 characters.
  int setError(int code, const char* format, ...) const OV_PRINTF(3, 4);
  int _setErr(int code) const { return setError(code); }
  int _setErr(int code, const char* format, ...) const OV_PRINTF(3, 4);

  /// Throws OvParamException, or returns OV_ERR_INVALID_PARAM when exceptions are disabled.
  int _raiseInvalidParam(const char* name) const;
  /// The same for a parameter refused for a reason, which the exception's text and then `errorDesc` give; null gives
  /// none.
  int _raiseInvalidParam(const char* name, const char* reason) const;
  /// Traces a setParam call in the debug log while the debug option "log_setparam" is on.
  void logSetParam(const char* name, const Any& value) const;

  // State checks. Each raises OvAssertFailure with the location of its caller.

  using Location = std::source_location;
  /// The state is Initialized or Open.
  void assertInited(const char* message = "Not inited", Location where = Location::current()) const;
  void assertOpen(const char* message = "Not opened", Location where = Location::current()) const;
  void assertState(State state, const char* message = nullptr, Location where = Location::current()) const;
  /// As assertInited, but first sets the error OV_ERR_STATE, "<operation>: illegal state", which is the message.
  void requireInited(const char* operation, Location where = Location::current()) const;
  /// As requireInited, for exactly that state.
  void requireState(State state, const char* operation, Location where = Location::current()) const;

 private:
  friend class OvModule;

  mutable Any _errorText;
  mutable int _errorCode = OV_OK;
  State _state = State::Constructed;
  const OvModule* _module;
};
