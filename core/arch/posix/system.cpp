/*
 * Answers questions about the process, its user and its environment. Nothing is cached, so a
 * changed environment variable shows at the next call.
 */
#include "core/arch/detail/system.h"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/arch/platform.h"

unsigned currentProcessId() { return getpid(); }

uint64_t systemRandom() {
  uint64_t bits;
  // A failed or short read falls through to the standard library's source.
  if (getrandom(&bits, sizeof bits, 0) == sizeof bits) return bits;
  std::random_device device;
  return std::uniform_int_distribution<uint64_t>()(device);
}

// A variable set to nothing counts as unset. The text belongs to the environment and may change
// with it.
const char* environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string accountHomeFolder() {
  constexpr size_t kEntrySize = 16384;
  std::vector<char> texts(kEntrySize);
  passwd entry;
  passwd* found = nullptr;
  // The entry's texts lie in `texts`, so the folder is copied out. `found` stays null on failure.
  getpwuid_r(getuid(), &entry, texts.data(), texts.size(), &found);
  return found && found->pw_dir ? found->pw_dir : "";
}

const char* ov_arch_windows_folder() {
  constexpr size_t kMaxLength = 128;
  for (const char* name : {"WINDIR", "SYSTEMROOT"}) {
    const char* folder = environmentValue(name);
    if (folder && std::strlen(folder) <= kMaxLength) return folder;
  }
  return "C:\\WINDOWS";
}
