// The functions that codec libraries written in C ask for by name.

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "core/base/dbg_log.h"
#include "core/base/detail/varargs.h"
#include "core/base/log_buffer.h"
#include "core/codec/codec.h"
#include "core/codec/detail/guarded_call.h"
#include "core/codec/detail/message_text.h"

namespace {

void* allocate(uint32_t size) { return std::malloc(size); }
// A block from allocate has to come back here, to the same C runtime, even when the library links
// a runtime of its own.
void release(void* block) { std::free(block); }
int yield() { return 0; }
int promptIndexMode() { return 1; }

// Formats first, then picks the log by level. Building the std::string can throw and the callers
// are C code, hence the guardedCall.
OV_PRINTF(2, 0) void printAt(int level, const char* format, va_list args) {
  guardedCall("Codec library message", [&] {
    const std::string text = messageText(format, args);
    if (level == OV_LOG_DEBUG) {
      // The finished text goes in as an argument, because a percent sign left in it, as in "50%
      // done", would be taken for a conversion.
      ov_dbg()->debug("%s", text.c_str());
    } else {
      ov_log()->logs(level, text.c_str());
    }
  });
}

// The printers differ in their level and in the ignored arguments before the format.
template <int Level, class... Ignored>
void print(Ignored..., const char* format, ...) {
  // At the progress level the body is empty: the call is accepted, and nothing is formatted or
  // logged.
  if constexpr (Level != OV_LOG_PROGRESS) OV_WITH_VARARGS(format, printAt(Level, format, args));
}

// The declared pointer type settles the pack Ignored, so that Service can deduce Function from it.
template <int Level, class... Ignored>
constexpr void (*kPrinter)(Ignored..., const char*, ...) = print<Level, Ignored...>;

struct Service {
  // The cast drops the signature, so the library must cast the address back to the exact function
  // type before calling it.
  template <class Function>
  Service(std::string_view name, Function* function) : name(name), address(reinterpret_cast<void*>(function)) {}

  std::string_view name;
  void* address;
};

void* findService(const char* name, std::initializer_list<Service> services) {
  for (const Service& service : services) {
    // Null is tested first because comparing a string_view with a null pointer is undefined; a
    // null name thus finds nothing.
    if (name && service.name == name) return service.address;
  }
  return nullptr;
}

}  // namespace

void* OvCodec::get_rc(const char* name) {
  return findService(name, {{"malloc", allocate},
                            {"free", release},
                            {"err_printf", kPrinter<OV_LOG_ERROR>},
                            {"wrn_printf", kPrinter<OV_LOG_WARNING>},
                            {"inf_printf", kPrinter<OV_LOG_INFO>},
                            {"prg_printf", kPrinter<OV_LOG_PROGRESS>},
                            {"yield", yield},
                            {"prompt_index_mode", promptIndexMode}});
}

// The context given here is not used. The printers take one as their first argument, where those
// from get_rc expect the format, so the two sets cannot be exchanged.
void* OvCodec::get_rc_ex(void*, const char* name) {
  return findService(name, {{"err_printf", kPrinter<OV_LOG_ERROR, void*>},
                            {"err_printf_ex", kPrinter<OV_LOG_ERROR, void*>},
                            {"wrn_printf", kPrinter<OV_LOG_WARNING, void*>},
                            {"wrn_printf_ex", kPrinter<OV_LOG_WARNING, void*>},
                            {"inf_printf", kPrinter<OV_LOG_INFO, void*>},
                            {"inf_printf_ex", kPrinter<OV_LOG_INFO, void*>},
                            {"prg_printf", kPrinter<OV_LOG_PROGRESS, void*>},
                            {"prg_printf_ex", kPrinter<OV_LOG_PROGRESS, void*>},
                            {"prompt_index_mode", promptIndexMode}});
}

void* OvCodec::get_rc_dbg(const char* name) {
  void* printer = findService(name, {{"dbg_printf", kPrinter<OV_LOG_DEBUG, void*, void*>}});
  return printer ? printer : get_rc(name);
}
