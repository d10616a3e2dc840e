/*
 * Picks default font files by looking on the disk at each call. Each entry point gives findFont a
 * Liberation name and a DejaVu name; the usual Liberation path is tried first, then the font
 * folders are searched for one name after the other.
 */
#include <filesystem>
#include <optional>
#include <string>

#include "core/arch/platform.h"
#include "core/value/any.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFontFolders[] = {"/usr/share/fonts", "/usr/local/share/fonts"};
constexpr const char* kUsualFolder = "/usr/share/fonts/truetype/liberation/";

// Each distribution has its own sub-folders.
std::optional<std::string> searchFontFolders(const char* name) {
  for (const char* folder : kFontFolders) {
    // A folder that is missing or fails midway ends only its own search, and the next one is still
    // tried.
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      // Kept apart from `error`, so that one unreadable entry does not stop the walk.
      std::error_code ignored;
      if (entry->path().filename() == name && entry->is_regular_file(ignored)) return entry->path().string();
    }
  }
  return std::nullopt;
}

Any findFont(const char* liberationName, const char* dejaVuName) {
  const std::string usualPath = std::string(kUsualFolder) + liberationName;
  std::error_code ignored;
  if (fs::is_regular_file(usualPath, ignored)) return usualPath;
  for (const char* name : {liberationName, dejaVuName}) {
    if (const std::optional<std::string> path = searchFontFolders(name)) return *path;
  }
  // With no font found the caller still gets a path, though no regular file was seen there.
  return usualPath;
}

}  // namespace

Any ov_arch_default_font_file() { return findFont("LiberationSans-Regular.ttf", "DejaVuSans.ttf"); }

Any ov_arch_default_font_file_italic() { return findFont("LiberationSans-Italic.ttf", "DejaVuSans-Oblique.ttf"); }

Any ov_arch_default_font_file_bold() { return findFont("LiberationSans-Bold.ttf", "DejaVuSans-Bold.ttf"); }

Any ov_arch_default_mono_font_file() { return findFont("LiberationMono-Bold.ttf", "DejaVuSansMono-Bold.ttf"); }
