/*
 * Tries the exact name first, so that it wins over entries differing only in case, and then takes
 * the first match in the listing. A folder that cannot be listed counts as empty.
 */
#include "core/base/detail/find_entry.h"

#include "core/arch/detail/file_system.h"
#include "core/base/detail/ascii.h"
#include "core/base/file.h"

Any findEntry(const Any& folder, std::string_view name) {
  Any exact = OvFile::joinPath(folder, name);
  if (fileId(exact)) return exact;
  const std::string listed = folder ? systemPath(folder) : ".";
  for (const std::string& entry : folderEntries(listed).value_or(std::vector<std::string>())) {
    if (equalsIgnoreCase(entry, name)) return OvFile::joinPath(folder, entry);
  }
  return {};
}
