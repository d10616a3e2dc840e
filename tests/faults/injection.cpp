/*
 * Stands in for the C library's file calls so that a chosen one, made from the code of
 * `libovplugcore.so`, can be made to fail. Each wrapper at the bottom asks `verdict` for an errno.
 * On 0 it passes the call to the next definition that the dynamic linker finds, otherwise it
 * reports failure in that call's own way. The functions in `faults` set the state that `verdict`
 * reads. A hook has to be registered before `arm`, the job then runs, and `disarm` ends the
 * counting and drops the hook.
 */
#include "tests/faults/injection.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

// Half-open span of run-time addresses: `begin` belongs to it, `end` does not.
struct Range {
  uintptr_t begin;
  uintptr_t end;
};

// Filled by `arm` before counting starts, and read only while counting.
std::vector<Range> libraryCode;
uintptr_t libraryBase = 0;
std::atomic<bool> counting{false};
std::atomic<int> calls{0};
// Counted from 1, so 0 matches no call: `arm(0, 0)` counts calls and runs the hook but fails
// nothing.
int failAt = 0;
int failWith = 0;
// When empty, calls of every name count towards `failAt`.
std::string onlyCall;
std::mutex failedMutex;
std::string failed;
// Independent of `counting`: holes are left whether or not a failure is armed.
std::atomic<bool> holes{false};
std::function<void(const char*)> beforeCall;
// Stops the hook from being entered again on the same thread if it calls into the library itself.
// Other threads may run the hook at the same time, so whatever it changes must bear that.
thread_local bool checking = false;

// Callback for `dl_iterate_phdr`: 0 moves on to the next loaded object, 1 ends the walk. The name
// is matched as a substring, so a folder in front or a version suffix does not matter.
int addLibraryCode(dl_phdr_info* info, size_t, void*) {
  if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libovplugcore.so")) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    // Return addresses point into code, so only loaded segments that are executable are of use.
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    libraryCode.push_back({begin, begin + segment.p_memsz});
  }
  libraryBase = info->dlpi_addr;
  return 1;
}

bool inLibrary(uintptr_t address) {
  return std::ranges::any_of(libraryCode,
                             [&](const Range& range) { return address >= range.begin && address < range.end; });
}

// Names the failed call and the library's part of its stack, as addresses in the library for addr2line.
void traceFailure(const char* name) {
  constexpr int kMostFrames = 16;
  void* frames[kMostFrames];
  const int count = backtrace(frames, kMostFrames);
  std::fprintf(stderr, "failed %s, called from", name);
  // Frame 0 is this function itself. With the library loaded at 0x7f0000000000, a frame at
  // 0x7f0000012340 is printed as 0x12340.
  for (int i = 1; i < count; ++i) {
    const auto address = reinterpret_cast<uintptr_t>(frames[i]);
    if (inLibrary(address)) std::fprintf(stderr, " 0x%zx", size_t(address - libraryBase));
  }
  std::fprintf(stderr, "\n");
}

/// The errno for a call from `caller`, or 0 when it is to go through.
int verdict(const char* name, const void* caller) {
  // Pairs with the release store in `arm`: a thread that sees true here also sees the settings
  // written before it, which are not atomic themselves.
  if (!counting.load(std::memory_order_acquire)) return 0;
  if (!inLibrary(reinterpret_cast<uintptr_t>(caller))) return 0;
  // Runs before the name filter and the count, so the hook sees every wrapped call that gets this
  // far, including those that `onlyCall` leaves out.
  if (beforeCall && !checking) {
    checking = true;
    beforeCall(name);
    checking = false;
  }
  if (!onlyCall.empty() && onlyCall != name) return 0;
  // `fetch_add` gives the old value. With `failAt` 3, the calls read 0, 1 and 2, and the third
  // fails; later ones go through again, so one arming fails at most one call.
  if (calls.fetch_add(1) + 1 != failAt) return 0;
  const std::lock_guard lock(failedMutex);
  failed = name;
  if (std::getenv("FAULTS_TRACE")) traceFailure(name);
  return failWith;
}

// `RTLD_NEXT` searches the objects after this one; a plain call by name would come back to the
// wrapper. Callers keep the result in a static, so each looks it up once.
template <typename Function>
Function* real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// The stream's error indicator, as a failed write of the C library sets it.
void markFailed(std::FILE* stream) { stream->_flags |= _IO_ERR_SEEN; }

bool isConsole(std::FILE* stream) { return stream == stdout || stream == stderr; }

int failWithErrno(int error) {
  errno = error;
  return -1;
}

using PwriteFunction = ssize_t(int, const void*, size_t, off_t);

// Writes in chunks of up to 4096 bytes, counted from the start of `data`, and skips all-zero ones
// past the old end of the file. For 10000 bytes at offset 0 of an empty file the chunks are 4096,
// 4096 and 1808; if the last is all zeros, 8192 bytes are written and the file is then extended to
// 10000.
ssize_t writeWithHoles(PwriteFunction* next, int descriptor, const uint8_t* data, size_t size, off_t offset) {
  struct stat before;
  if (fstat(descriptor, &before) != 0) return -1;
  constexpr size_t kBlock = 4096;
  static const uint8_t kZeros[kBlock] = {};
  for (size_t done = 0; done < size;) {
    const size_t count = std::min(kBlock, size - done);
    const off_t at = offset + off_t(done);
    // Inside the old size a skipped chunk would leave the earlier bytes in place; past it, the gap
    // reads back as zeros.
    if (at >= before.st_size && std::memcmp(data + done, kZeros, count) == 0) {
      done += count;
      continue;
    }
    const ssize_t written = next(descriptor, data + done, count, at);
    if (written <= 0) return done > 0 ? ssize_t(done) : written;
    done += size_t(written);
  }
  struct stat after;
  static auto* const truncate = reinterpret_cast<int (*)(int, off_t)>(dlsym(RTLD_NEXT, "ftruncate"));
  const off_t end = offset + off_t(size);
  // Skipped chunks at the end leave the file too short, so it is extended. The size is read again
  // first, so that a file already longer than `end` is not cut.
  if (fstat(descriptor, &after) != 0 || (after.st_size < end && truncate(descriptor, end) != 0)) return -1;
  return ssize_t(size);
}

// A seek writes out what is buffered first; when that fails, the data is lost.
int failSeek(std::FILE* stream, int error) {
  // Drops the buffer without writing it, so a later flush or close cannot bring the data back.
  __fpurge(stream);
  markFailed(stream);
  return failWithErrno(error);
}

}  // namespace

namespace faults {

// The library must already be loaded for its code to be found; if it is not, the list stays empty
// and the next call looks again. Counting is switched on last, once the settings are in place.
void arm(int callNumber, int error, const std::string& only) {
  if (libraryCode.empty()) dl_iterate_phdr(addLibraryCode, nullptr);
  failAt = callNumber;
  failWith = error;
  onlyCall = only;
  failed.clear();
  calls = 0;
  counting.store(true, std::memory_order_release);
}

// Returns how many calls passed the name filter since `arm`. The hook is cleared without a lock,
// so no library thread may still be making calls. `failedCall` keeps its answer until the next
// `arm`.
int disarm() {
  counting.store(false, std::memory_order_release);
  beforeCall = nullptr;
  return calls;
}

void beforeEachCall(std::function<void(const char*)> check) { beforeCall = std::move(check); }

// Empty if no call has been failed since the last `arm`.
std::string failedCall() {
  const std::lock_guard lock(failedMutex);
  return failed;
}

// Finds the library's code itself, since `pwrite` needs it even when `arm` was not called.
void leaveHoles(bool on) {
  if (libraryCode.empty()) dl_iterate_phdr(addLibraryCode, nullptr);
  holes = on;
}

// True only if `/dev/shm` is a folder on another device than the temporary folder; a failed `stat`
// gives false.
bool secondFileSystem() {
  struct stat shared;
  struct stat temporary;
  return stat("/dev/shm", &shared) == 0 && S_ISDIR(shared.st_mode) &&
         stat(std::filesystem::temp_directory_path().c_str(), &temporary) == 0 && shared.st_dev != temporary.st_dev;
}

}  // namespace faults

// The calls themselves. Each one that fails does nothing, except that a failed close still releases the descriptor or
// stream, as it does on Linux, and a stream's buffered data is lost with it.

// The tests are built with hidden symbols, and these must be seen by the library.
#define INTERPOSED __attribute__((visibility("default")))

extern "C" {

INTERPOSED int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The caller passes a mode only with these flags, and reading an absent argument is undefined.
  // `O_TMPFILE` shares a bit with `O_DIRECTORY`, so the whole mask is compared.
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  // The return address has to be taken in the wrapper itself; inside `verdict` it would point into
  // this file and not at the caller.
  if (const int error = verdict("open", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

INTERPOSED std::FILE* fopen(const char* path, const char* mode) {
  if (const int error = verdict("fopen", __builtin_return_address(0))) {
    errno = error;
    return nullptr;
  }
  static auto* const next = real<std::FILE*(const char*, const char*)>("fopen");
  return next(path, mode);
}

INTERPOSED ssize_t write(int descriptor, const void* data, size_t size) {
  if (const int error = verdict("write", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<ssize_t(int, const void*, size_t)>("write");
  return next(descriptor, data, size);
}

INTERPOSED ssize_t pwrite(int descriptor, const void* data, size_t size, off_t offset) {
  const void* caller = __builtin_return_address(0);
  if (const int error = verdict("pwrite", caller)) return failWithErrno(error);
  static auto* const next = real<PwriteFunction>("pwrite");
  // The whole call was judged once above; the smaller writes go straight to `next` and are not
  // counted.
  if (holes && inLibrary(reinterpret_cast<uintptr_t>(caller))) {
    return writeWithHoles(next, descriptor, static_cast<const uint8_t*>(data), size, offset);
  }
  return next(descriptor, data, size, offset);
}

INTERPOSED size_t fwrite(const void* data, size_t size, size_t count, std::FILE* stream) {
  if (const int error = verdict("fwrite", __builtin_return_address(0))) {
    markFailed(stream);
    errno = error;
    return 0;
  }
  static auto* const next = real<size_t(const void*, size_t, size_t, std::FILE*)>("fwrite");
  return next(data, size, count, stream);
}

INTERPOSED int fputs(const char* text, std::FILE* stream) {
  if (const int error = isConsole(stream) ? 0 : verdict("fputs", __builtin_return_address(0))) {
    markFailed(stream);
    errno = error;
    return EOF;
  }
  static auto* const next = real<int(const char*, std::FILE*)>("fputs");
  return next(text, stream);
}

INTERPOSED int vfprintf(std::FILE* stream, const char* format, va_list args) {
  if (const int error = isConsole(stream) ? 0 : verdict("vfprintf", __builtin_return_address(0))) {
    markFailed(stream);
    return failWithErrno(error);
  }
  static auto* const next = real<int(std::FILE*, const char*, va_list)>("vfprintf");
  return next(stream, format, args);
}

INTERPOSED int fprintf(std::FILE* stream, const char* format, ...) {
  if (const int error = isConsole(stream) ? 0 : verdict("fprintf", __builtin_return_address(0))) {
    markFailed(stream);
    return failWithErrno(error);
  }
  // Variable arguments can only be passed on as a `va_list`, hence `vfprintf`. Taking the next
  // definition keeps the call from being counted a second time under that name.
  static auto* const next = real<int(std::FILE*, const char*, va_list)>("vfprintf");
  va_list args;
  va_start(args, format);
  const int result = next(stream, format, args);
  va_end(args);
  return result;
}

INTERPOSED int fflush(std::FILE* stream) {
  // A null stream means all streams, so there is none to mark; such a call goes through uncounted.
  if (const int error = stream && !isConsole(stream) ? verdict("fflush", __builtin_return_address(0)) : 0) {
    markFailed(stream);
    return failWithErrno(error);
  }
  static auto* const next = real<int(std::FILE*)>("fflush");
  return next(stream);
}

INTERPOSED int fsync(int descriptor) {
  if (const int error = verdict("fsync", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(int)>("fsync");
  return next(descriptor);
}

INTERPOSED int fdatasync(int descriptor) {
  if (const int error = verdict("fdatasync", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(int)>("fdatasync");
  return next(descriptor);
}

INTERPOSED int close(int descriptor) {
  // Asked before the real close, so that the hook still finds the descriptor open and any lock
  // held through it in place. The error is reported only afterwards.
  const int error = verdict("close", __builtin_return_address(0));
  static auto* const next = real<int(int)>("close");
  const int result = next(descriptor);
  return error ? failWithErrno(error) : result;
}

INTERPOSED int fclose(std::FILE* stream) {
  const int error = isConsole(stream) ? 0 : verdict("fclose", __builtin_return_address(0));
  static auto* const next = real<int(std::FILE*)>("fclose");
  // As on a full disk, what was still buffered never reaches the file.
  if (error) __fpurge(stream);
  const int result = next(stream);
  if (!error) return result;
  // Set after the real `fclose`, which may change errno itself.
  errno = error;
  return EOF;
}

INTERPOSED int rename(const char* from, const char* to) {
  if (const int error = verdict("rename", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(const char*, const char*)>("rename");
  return next(from, to);
}

INTERPOSED int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if (const int error = verdict("renameat2", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(int, const char*, int, const char*, unsigned)>("renameat2");
  return next(fromFolder, from, toFolder, to, flags);
}

INTERPOSED int fseeko(std::FILE* stream, off_t offset, int whence) {
  if (const int error = verdict("fseeko", __builtin_return_address(0))) return failSeek(stream, error);
  static auto* const next = real<int(std::FILE*, off_t, int)>("fseeko");
  return next(stream, offset, whence);
}

INTERPOSED int fseek(std::FILE* stream, long offset, int whence) {
  if (const int error = verdict("fseek", __builtin_return_address(0))) return failSeek(stream, error);
  static auto* const next = real<int(std::FILE*, long, int)>("fseek");
  return next(stream, offset, whence);
}

INTERPOSED std::FILE* fdopen(int descriptor, const char* mode) {
  // A failure leaves the descriptor open, and it still belongs to the caller.
  if (const int error = verdict("fdopen", __builtin_return_address(0))) {
    errno = error;
    return nullptr;
  }
  static auto* const next = real<std::FILE*(int, const char*)>("fdopen");
  return next(descriptor, mode);
}

INTERPOSED int unlink(const char* path) {
  if (const int error = verdict("unlink", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(const char*)>("unlink");
  return next(path);
}

INTERPOSED int link(const char* from, const char* to) {
  if (const int error = verdict("link", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(const char*, const char*)>("link");
  return next(from, to);
}

INTERPOSED int mkdir(const char* path, mode_t mode) {
  if (const int error = verdict("mkdir", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(const char*, mode_t)>("mkdir");
  return next(path, mode);
}

INTERPOSED int rmdir(const char* path) {
  if (const int error = verdict("rmdir", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(const char*)>("rmdir");
  return next(path);
}

INTERPOSED char* mkdtemp(char* pattern) {
  // On failure `pattern` keeps its placeholder letters, as the real call, which fills them in, is
  // not reached.
  if (const int error = verdict("mkdtemp", __builtin_return_address(0))) {
    errno = error;
    return nullptr;
  }
  static auto* const next = real<char*(char*)>("mkdtemp");
  return next(pattern);
}

// The library writes through streams and `pwrite`, and never truncates; these stand ready for the day it does.
INTERPOSED int ftruncate(int descriptor, off_t length) {
  if (const int error = verdict("ftruncate", __builtin_return_address(0))) return failWithErrno(error);
  static auto* const next = real<int(int, off_t)>("ftruncate");
  return next(descriptor, length);
}

}  // extern "C"
