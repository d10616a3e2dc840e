#include <gmock/gmock.h>

#include <cstdlib>

#include "tests/support/files.h"

// Every test program runs with a home folder and a temporary folder of its own, and none of the engine's variables.
int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const TempDir home;
  const TempDir temp;
  for (const char* name :
       {"USERPROFILE", "HOMEDRIVE", "HOMEPATH", "TEMP", "TMP", "OVVELMORA_DEBUG", "OVQUORVEL_DEBUG"}) {
    unsetenv(name);
  }
  setenv("HOME", home.path().c_str(), 1);
  setenv("TMPDIR", temp.path().c_str(), 1);
  return RUN_ALL_TESTS();
}
