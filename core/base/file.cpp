// The members of OvFile that ask or change the file system.

#include "core/base/file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/arch/detail/file_system.h"
#include "core/arch/detail/system.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/ascii.h"
#include "core/base/detail/c_locale.h"
#include "core/base/detail/file_ptr.h"
#include "core/base/detail/input_file.h"
#include "core/base/detail/path_text.h"
#include "core/base/detail/varargs.h"
#include "core/base/exception.h"
#include "core/base/status.h"

namespace {

int statusOf(bool succeeded) { return succeeded ? OV_OK : OV_ERR_FAILED; }

std::FILE* stream(void* file) { return static_cast<std::FILE*>(file); }

/// The number in a base name that is `prefix` and exactly `digits` digits.
std::optional<int> sequenceNumber(std::string_view name, std::string_view prefix, size_t digits) {
  // The exact length keeps other widths out: with prefix "img_" and 3 digits, "img_0010" has 8
  // characters instead of 7 and is refused.
  if (name.size() != prefix.size() + digits || !name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  int number;
  // std::from_chars would take a leading minus sign and stop quietly at the first other character,
  // so the digits are checked beforehand.
  if (!std::ranges::all_of(name, isAsciiDigit)) return std::nullopt;
  // Digits that exceed an int, such as "9999999999", end here as no number.
  if (std::from_chars(name.data(), name.data() + name.size(), number).ec != std::errc()) return std::nullopt;
  return number;
}

}  // namespace

bool OvFile::isFile(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  // Whatever exists and is no folder counts, so a device or a pipe is a file here too.
  return status && !status->isFolder;
}

bool OvFile::isDir(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  return status && status->isFolder;
}

OvDateTime OvFile::lastModified(const Any& path) {
  const std::optional<FileStatus> status = fileStatus(systemPath(path));
  std::tm local;
  // localtime_r need not read the time zone settings itself, so they are loaded first.
  tzset();
  if (!status || !localtime_r(&status->modified.tv_sec, &local)) return {};
  // std::tm counts months from 0 and years from 1900. Nanoseconds are cut to milliseconds:
  // 250'900'000 becomes 250.
  return {{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900},
          {local.tm_hour, local.tm_min, local.tm_sec, int(status->modified.tv_nsec / 1'000'000)}};
}

long long OvFile::flength(const Any& path) {
  // Asked before the file is opened, because opening a named pipe for reading can wait for a
  // writer.
  if (const std::string why = whyNotSeekable(path); !why.empty()) {
    ov_dbg()->error("[OvFile] No length for %s: %s", path.utf8().c_str(), why.c_str());
    return -1;
  }
  const FilePtr file = openFile(path, "rb");
  // The overload for streams answers 0 for null, so a file that did not open has to become -1
  // here.
  return file ? flength(file.get()) : -1;
}

int OvFile::rm(const Any& path) { return statusOf(removeFile(systemPath(path))); }

int OvFile::mkdir(const Any& path) { return statusOf(makeFolder(systemPath(path))); }

int OvFile::mkpath(const Any& path) {
  OV_ASSERT(path.isText(), "OvFile.mkpath: argument must be string");
  const std::string folder = systemPath(path);
  if (folder.empty() || isDir(path)) return OV_OK;

  // Only the outcome counts: a step fails for a folder that exists, or that another thread has just made.
  for (size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1)) {
    // For "/a/b/c" this makes "/a" and "/a/b", and the call after the loop makes the whole path.
    // The search starts at 1 to pass over the slash of the root.
    makeFolder(folder.substr(0, end));
  }
  makeFolder(folder);
  return statusOf(isDir(path));
}

int OvFile::rmdir(const Any& path) {
  // A link cannot be removed as a folder, and the files that it leads to would be lost for nothing. What is removed is
  // the folder that the name was found to reach.
  const std::optional<std::string> folder = reachedWithoutLink(systemPath(path));
  if (!folder) return OV_ERR_FAILED;

  // Narrow, because only then do names that are not valid UTF-8 keep their bytes.
  for (const Any& entry : ls(Any(*folder))) rm(entry);
  // What `rm` returned for the entries is not looked at; the status is that of removing the folder
  // itself.
  return statusOf(removeFolder(*folder));
}

int OvFile::mv(const Any& from, const Any& to, bool overwrite) {
  return statusOf(moveFile(systemPath(from), systemPath(to), overwrite));
}

AnyVector OvFile::ls(const Any& folder, int flags) {
  AnyVector all;
  get_folder_files_by_ext(folder, "", &all);
  AnyVector entries;
  for (Any& entry : all) {
    const std::string name = getFilename(entry).utf8();
    // `rmdir` deletes what this list holds, so the folder itself and its parent must not be in it.
    // The flag is tested before `isDir`, which saves a file system query per entry when folders
    // are wanted.
    if (name == "." || name == ".." || ((flags & OV_LS_NO_FOLDERS) && isDir(entry))) continue;
    entries.append(std::move(entry));
  }
  return entries;
}

AnyVector OvFile::numberedSequence(const Any& path, int* digits) {
  const std::string ext = getExt(path).utf8();
  const std::string stem = getBasename(path).utf8();
  // Counts the digits at the end of the name: "shot_0012" gives 4 and leaves the prefix "shot_". A
  // name without them lists no folder and yields an empty result.
  const size_t nrDigits = std::find_if_not(stem.rbegin(), stem.rend(), isAsciiDigit) - stem.rbegin();
  const std::string prefix = stem.substr(0, stem.size() - nrDigits);

  AnyVector entries;
  if (nrDigits > 0) get_folder_files_by_ext(getPath(path), ext.c_str(), &entries);
  AnyVector numbers;
  for (const Any& entry : entries) {
    const std::optional<int> number = sequenceNumber(getBasename(entry).utf8(), prefix, nrDigits);
    if (number && equalsIgnoreCase(getExt(entry).utf8(), ext)) numbers.append(*number);
  }

  // One match is no sequence: the list is emptied and `digits` becomes 0. With no match at all the
  // list is empty too, but `digits` still tells the width found in the name.
  const bool singleFile = numbers.size() == 1;
  if (singleFile) numbers.clear();
  if (digits) *digits = singleFile ? 0 : int(nrDigits);
  numbers.sort();
  return numbers;
}

Any OvFile::homeDir() {
  if (const char* profile = environmentValue("USERPROFILE")) return profile;
  const char* drive = environmentValue("HOMEDRIVE");
  const char* folder = environmentValue("HOMEPATH");
  // Neither half is a path by itself, so both must be set; otherwise the search goes on with HOME.
  if (drive && folder) return std::string(drive) + folder;
  if (const char* home = environmentValue("HOME")) return home;
  const std::string accountHome = accountHomeFolder();
  return accountHome.empty() ? path_separator() : accountHome;
}

Any OvFile::tempDir() {
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    if (const char* value = environmentValue(name)) {
      const std::string folder = value;
      // The result ends with a separator, so a file name can be appended directly. `back` needs at
      // least one character in the value.
      return isPathSeparator(folder.back()) ? folder : folder + path_separator();
    }
  }
  return "/tmp/";
}

void* OvFile::fopen(const Any& path, const char* mode) { return OvFopen(path, mode); }

int OvFile::fclose(void* file) { return file ? std::fclose(stream(file)) : EOF; }

// For null, the C library flushes all open output streams.
int OvFile::fflush_(void* file) { return std::fflush(stream(file)); }

int OvFile::fread_(void* buffer, int size, int count, void* file) {
  // A negative int would turn into a huge size_t, so such values read nothing. The result counts
  // whole items, not bytes: with size 4 and 18 bytes left, it is 4.
  return size > 0 && count > 0 ? int(std::fread(buffer, size, count, stream(file))) : 0;
}

int OvFile::fwrite_(const void* buffer, int size, int count, void* file) {
  return size > 0 && count > 0 ? int(std::fwrite(buffer, size, count, stream(file))) : 0;
}

long long OvFile::ftell(void* file) { return file ? ftello(stream(file)) : 0; }

int OvFile::fseek64(void* file, long long offset, int origin) { return fseeko(stream(file), offset, origin); }

long long OvFile::flength(void* file) {
  if (!file) return 0;
  // Measuring moves the stream, so its position is kept and restored. When it cannot be restored
  // the answer is -1, even though the length was found.
  const long long position = ftell(file);
  if (fseek64(file, 0, SEEK_END) != 0) return -1;
  const long long length = ftell(file);
  return fseek64(file, position, SEEK_SET) == 0 ? length : -1;
}

int OvFile::fprintf(void* file, const char* format, ...) {
  // Must live until the formatting is done; under a locale with a decimal comma, 1.5 would come
  // out as "1,5".
  const CLocaleScope locale;
  int written;
  // The result goes through a variable because a return inside the macro would skip va_end.
  OV_WITH_VARARGS(format, written = std::vfprintf(stream(file), format, args));
  return written;
}
