#pragma once

#include <cstdio>
#include <memory>

#include "core/arch/platform.h"

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// Owns a C stream and closes it unchecked. Data that must not be lost is written through OutputFile.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// See OvFopen.
inline FilePtr openFile(const Any& path, const char* mode) { return FilePtr(OvFopen(path, mode)); }
