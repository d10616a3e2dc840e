// The library's stream functions, called by a host, make their calls to the C library as the library's own.

#include <gmock/gmock.h>

#include <cerrno>
#include <cstdio>

#include "core/base/file.h"
#include "tests/faults/injection.h"
#include "tests/support/files.h"

namespace {

// Each of them passes a call straight on; however the library is built, the call must come from the library, so that a
// failure of it is counted and injected like those of the library's other code.
TEST(StreamCalls, ThroughTheLibrarysFunctionsAreTheLibrarysOwn) {
  const struct {
    const char* call;
    int (*function)(void* file);
  } cases[] = {
      {"fflush", [](void* file) { return OvFile::fflush_(file); }},
      {"fseeko", [](void* file) { return OvFile::fseek64(file, 0, SEEK_SET); }},
      {"fclose", [](void* file) { return OvFile::fclose(file); }},
  };
  const TempDir dir;
  for (const auto& [call, function] : cases) {
    SCOPED_TRACE(call);
    void* file = OvFile::fopen(dir / "a.bin", "wb");
    ASSERT_NE(file, nullptr);
    faults::arm(1, EIO, call);
    errno = 0;
    EXPECT_EQ(function(file), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(faults::disarm(), 1);
    EXPECT_EQ(faults::failedCall(), call);
    if (call != std::string("fclose")) {
      EXPECT_EQ(OvFile::fclose(file), 0);
    }
  }
}

}  // namespace
