/*
 * Gives tests scratch folders, whole or partial file reads, and ways to make file operations fail.
 * The two limit classes lower a soft resource limit of the whole process and put the saved one
 * back when they go, so nested ones must end in reverse order. Setup that fails throws, while the
 * destructors report nothing.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const std::string& parent) : _path(fs::path(parent) / "velmora-XXXXXX") {
  // mkdtemp replaces the six X in place, so _path holds the real name from here on.
  if (!mkdtemp(_path.data())) throw std::runtime_error("cannot create " + _path);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code does not throw for a file system error, which would end the
  // process if it left a destructor.
  fs::remove_all(_path, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view content) const {
  std::string path = *this / name;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream file(path, std::ios::binary);
  // Flushing before the test brings out errors that buffered content would otherwise show only on
  // closing, too late to throw.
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
  // gcount() is what was really read: 100 bytes asked for 30 before the end give 30, and an offset
  // past the end gives an empty string.
  return bytes.substr(0, size_t(file.gcount()));
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // By default this signal kills a process that writes past the limit; ignored, it lets the write
  // fail with an error. It stays ignored after the object goes.
  std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &_previous);
  // The hard limit stays as it was, since an unprivileged process could not raise it again.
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
  // If 5 is the lowest free number, the limit becomes 5: only 0 to 4 are allowed, and all of them
  // are taken.
  const rlimit limit{rlim_t(lowestFree), _previous.rlim_max};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("cannot limit the descriptors");
}

NoFreeDescriptors::~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &_previous); }

int openOfPipe(const std::string& fifo, const std::function<int()>& open, int seconds) {
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make the pipe " + fifo);
  // On a thread of its own, so that an `open` that blocks can be noticed and released from here.
  std::future<int> opening = std::async(std::launch::async, open);
  if (opening.wait_for(std::chrono::seconds(seconds)) == std::future_status::timeout) {
    ADD_FAILURE() << "opening " << fifo << " waited for a writer";
    // A writer that writes nothing, each time the pipe is opened again; one that does not wait finds no reader.
    while (opening.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
  }
  // Also rethrows here what `open` threw on its thread.
  return opening.get();
}
