#pragma once

// Makes the library's own calls that open, write, seek in, sync, close, rename, link, remove and truncate files, and
// make or remove folders, fail one at a time, as a full or failing disk would. The calls are the real ones of the C
// library: this program defines them, so the library binds to these, which pass each call on to the next definition
// (the C library's, or a sanitizer's in front of it). Only calls made from the library's own code are counted; those of
// the tests, the test plug-in and the C++ library pass untouched. With FAULTS_TRACE set in the environment, each failed
// call is written to the standard error with the return addresses of the library's frames above it, which addr2line
// turns into names.

#include <functional>
#include <string>

namespace faults {

/// Counts the library's calls from now on, and makes call number `failAt` (counted from 1) fail with `error`; with
/// `failAt` 0 none fails. Given a name, such as "fsync", it counts only the calls of that name. Not to be called while
/// another thread may be making such calls.
void arm(int failAt, int error, const std::string& only = "");
/// Stops counting, and returns how many calls there were since `arm`.
int disarm();
/// What the failed call was ("fwrite", "rename", ...), or empty when none failed since `arm`.
std::string failedCall();

/// Runs `check` with the call's name before each of the library's calls that `arm` counts (of any name), until
/// `disarm`; an empty one runs nothing. It runs on the calling thread, and may make calls of its own, which are neither
/// counted nor checked.
void beforeEachCall(std::function<void(const char* call)> check);

/// While on, the library's `pwrite` calls leave a hole in the file wherever they would add 4 KiB of zeros past its
/// end, so that a test may write gigabytes of black without the room. The file reads the same.
void leaveHoles(bool on);

/// True when /dev/shm is a folder on another file system than the temporary folder, so that a move between them
/// has to copy.
bool secondFileSystem();

}  // namespace faults
