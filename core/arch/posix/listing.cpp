/*
 * Lists the entries of a folder whose names pass a filter, as full paths in sorted order. Both
 * public functions hand listFolder a filter and a local vector, which then replaces the caller's
 * list. After a failure that list is therefore empty, and only the log tells an unreadable folder
 * from one without matches.
 */
#include <string_view>

#include "core/arch/detail/file_system.h"
#include "core/arch/platform.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/ascii.h"
#include "core/base/detail/visit_text.h"
#include "core/value/any_vector.h"

namespace {

/// False when the folder cannot be read.
template <class Filter>
bool listFolder(const Any& folder, Filter matches, AnyVector& out) {
  const std::string folderText = folder.utf8();
  const std::optional<std::vector<std::string>> names = folderEntries(systemPath(folder));
  if (!names) return false;

  for (const std::string& name : *names) {
    if (!matches(name)) continue;
    // systemPath would turn the backslash into a slash, and the listed path would then name
    // something else.
    if (name.find('\\') == std::string::npos) {
      // Built from the folder as the caller wrote it, not from its converted form.
      out.append(textLike(folder, folderText + path_separator() + name));
    } else {
      ov_dbg()->debug("Skipping '%s' in %s: its name contains a backslash", name.c_str(), folderText.c_str());
    }
  }
  return true;
}

bool isPluginName(std::string_view name) {
  return endsWithIgnoreCase(name, "_plugin.so") || endsWithIgnoreCase(name, "_plugin.dll");
}

}  // namespace

void get_folder_plugin_dlls(const Any& folder, AnyVector* out) {
  const bool wide = folder.isWString();
  AnyVector paths;
  if (!listFolder(folder, isPluginName, paths)) {
    ov_dbg()->logs(OV_LOG_ERROR, wide ? "Invalid wfolder" : "get_folder_pluginsA - invalid folder: " + folder.utf8());
  } else if (paths.empty()) {
    ov_dbg()->logs(OV_LOG_DEBUG,
                   wide ? "get_folder_plugin_dllsW - no dll's found." : "get_folder_pluginsA - no dll's found");
  }
  *out = std::move(paths);
}

// Only names are compared, without regard to case: ".pdf" also finds "A.PDF", and a sub-folder
// with such a name is listed as well.
void get_folder_files_by_ext(const Any& folder, const char* ext, AnyVector* out) {
  const bool wide = folder.isWString();
  const std::string_view ending = std::string_view(ext) == "*" ? "" : ext;
  const auto hasEnding = [&](std::string_view name) { return endsWithIgnoreCase(name, ending); };
  AnyVector paths;
  if (!listFolder(folder, hasEnding, paths)) {
    ov_dbg()->logs(OV_LOG_DEBUG,
                   wide ? "Invalid (w)folder" : "get_folder_files_by_extA - invalid folder: " + folder.utf8());
  } else if (paths.empty()) {
    ov_dbg()->debug("get_folder_files_by_ext%c - no files found: *%s", wide ? 'W' : 'A', ext);
  }
  *out = std::move(paths);
}
