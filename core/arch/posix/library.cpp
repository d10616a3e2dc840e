// This library's own file, and the libraries of plug-ins.

#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/arch/detail/file_system.h"
#include "core/arch/detail/plugin_library.h"
#include "core/arch/platform.h"
#include "core/base/dbg_log.h"
#include "core/base/exception.h"
#include "core/value/any.h"

namespace {

using PluginInit = OvPlugin* (*)();

void* openLibrary(const Any& path, std::string& refusal) {
  std::string file = systemPath(path);
  // A name without a slash would be searched for among the system's libraries.
  if (file.find('/') == std::string::npos) file.insert(0, "./");
  // Loading reads the file: a pipe would keep it waiting for ever, and a device reading for ever.
  if (const std::optional<FileStatus> status = fileStatus(file); status && !status->isRegular) {
    ov_dbg()->error("Failed to load %s: not a regular file", path.utf8().c_str());
    refusal = "it is not a regular file";
    return nullptr;
  }
  void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* const error = dlerror();
    std::string reason = error ? error : "unknown reason";
    ov_dbg()->error("Failed to load %s", path.utf8().c_str());
    ov_dbg()->logs(OV_LOG_ERROR, reason);
    // The loader's words begin with the path, which the refusal names already.
    if (reason.starts_with(file + ": ")) reason.erase(0, file.size() + 2);
    refusal = "it cannot be loaded as a library: " + reason;
  }
  return handle;
}

std::string findOwnFile() {
  Dl_info module;
  if (dladdr(reinterpret_cast<void*>(&findOwnFile), &module) == 0 || !module.dli_fname) return {};
  std::error_code ignored;
  return std::filesystem::absolute(module.dli_fname, ignored).string();
}

}  // namespace

Any core_library_path() {
  // Kept, because a relative name from the loader holds only until the host changes its folder.
  static const std::string path = findOwnFile();
  return Any(path).toWString();
}

PluginLibrary openPluginLibrary(const Any& path, std::string& refusal) {
  OV_ASSERT(path.isText());
  void* const handle = openLibrary(path, refusal);
  if (!handle) return {};
  if (const auto init = reinterpret_cast<PluginInit>(dlsym(handle, "plugin_init"))) return {handle, init};
  ov_dbg()->error("Loaded %s, failed to initialize", path.utf8().c_str());
  refusal = "it has no entry point plugin_init";
  dlclose(handle);
  return {};
}

void ov_arch_unload_plugin_dll(void* handle) {
  if (handle) dlclose(handle);
}
