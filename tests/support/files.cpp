#include "tests/support/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const std::string& parent) : _path(fs::path(parent) / "velmora-XXXXXX") {
  if (!mkdtemp(_path.data())) throw std::runtime_error("cannot create " + _path);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(_path, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view content) const {
  std::string path = *this / name;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream file(path, std::ios::binary);
  if (!(file << content).flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(_path)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::ostringstream content;
  content << file.rdbuf();
  return std::move(content).str();
}

std::string readFileAt(const std::string& path, uint64_t offset, size_t count) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string bytes(count, '\0');
  file.seekg(std::streamoff(offset));
  file.read(bytes.data(), std::streamsize(count));
  return bytes.substr(0, size_t(file.gcount()));
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &_previous);
  const rlimit limit{bytes, _previous.rlim_max};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &_previous); }

NoFreeDescriptors::NoFreeDescriptors() {
  getrlimit(RLIMIT_NOFILE, &_previous);
  // A new descriptor takes the lowest free number, and the limit is one above the highest allowed.
  const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowestFree < 0) throw std::runtime_error("cannot find a free descriptor");
  close(lowestFree);
  const rlimit limit{rlim_t(lowestFree), _previous.rlim_max};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("cannot limit the descriptors");
}

NoFreeDescriptors::~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &_previous); }
