// The fuzz folder: inputs that readers take as files, and the home and temporary folders of the library.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/fuzz/entries.h"

namespace {

// Keeps one temporary folder per process, through which inputs reach readers that want a path.
// makeFuzzFolder must run first, since the other functions read the name it stores here. Writing
// under a name used before replaces that file.
std::string folder;

void removeFuzzFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

const std::string& fuzzFolder() { return folder; }

void makeFuzzFolder() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, so `pattern` then holds the real path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the fuzz folder " + pattern);
  folder = pattern + '/';
  std::atexit(removeFuzzFolder);
  for (const char* variable : {"HOME", "TMPDIR", "TEMP", "TMP"}) setenv(variable, pattern.c_str(), 1);
  unsetenv("USERPROFILE");
  unsetenv("HOMEDRIVE");
  unsetenv("HOMEPATH");
}

std::string writeFuzzFile(std::string_view name, FuzzInput bytes) {
  const std::string path = folder + std::string(name);
  FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes before the check of `written`, so a short write still closes the file.
  if (!file || std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string_view textOf(FuzzInput input) { return {reinterpret_cast<const char*>(input.data()), input.size()}; }
