#include <cxxabi.h>

#include <cinttypes>

#include "builtin/module_factories.h"
#include "builtin/video/param_set_filter.h"
#include "core/base/log_buffer.h"
#include "core/media/user_data.h"

namespace {

// Lets a function of the host read and change the user data of every frame.
class UserData final : public InPlaceFilter {
 public:
  UserData() {
    _addPointer("context", _context);
    _addPointer("callback", _callback);
  }

  int apply(OvFrame& frame) override {
    if (!_callback) return OV_OK;
    OvUserData data = frame.userData() ? *frame.userData() : OvUserData();
    try {
      reinterpret_cast<OvUserDataCallback>(_callback)(_context, {.frameNumber = frame.frameNumber}, data);
    } catch (const abi::__forced_unwind&) {
      throw;  // The thread is being cancelled.
    } catch (...) {
      ov_log()->error("Exception in user supplied callback , callback address is %" PRIxPTR ", context is %" PRIxPTR,
                      _address(_callback), _address(_context));
    }
    frame.setUserData(data);
    return OV_OK;
  }

 private:
  static uintptr_t _address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

  // A block of bytes, which may have come from a file, never passes for an address.
  void _addPointer(const char* name, void*& member) {
    const auto set = [&member](const Any& value) {
      if (!value.isPointer()) return OV_ERR_INVALID_PARAM;
      member = value.asGeneric();
      return OV_OK;
    };
    _params
        .add(
            name, [&member] { return Any::pointer(member); }, set)
        .stored(Any::Type::Generic);
  }

  int onOpen() override {
    if (_callback) {
      ov_log()->info("User data callback filter callback= %" PRIxPTR ", context = %" PRIxPTR, _address(_callback),
                     _address(_context));
    } else {
      ov_log()->warning("User data callback filter - callback funtcion not defined.");
    }
    return OV_OK;
  }

  void* _context = nullptr;
  void* _callback = nullptr;
};

}  // namespace

OvCodec* createUserDataFilter() { return new UserData; }
