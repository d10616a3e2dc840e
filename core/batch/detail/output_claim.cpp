#include "core/batch/detail/output_claim.h"

#include <algorithm>

#include "core/arch/detail/file_system.h"
#include "core/base/file.h"
#include "core/codec/detail/guarded_call.h"
#include "core/transcode/detail/job_files.h"
#include "core/transcode/encode_pipe.h"

namespace {

// Only a muxer that ignores the name could use them up.
constexpr int kMostSuffixes = 1'000'000;

// True also for a symbolic link that leads nowhere, which an output would be written through.
bool isOccupied(const Any& path) {
  const std::string text = systemPath(path);
  return fileStatus(text) || followLinks(text) != text;
}

// A stream that is split goes into files named "<base name>#<number>.<extension>".
void appendPieces(const Any& name, AnyVector& files) {
  const std::string prefix = OvFile::getBasename(name).utf8() + '#';
  const std::string folder = systemPath(OvFile::getPath(name));
  for (const std::string& entry : folderEntries(folder + '.').value_or(std::vector<std::string>())) {
    if (entry.starts_with(prefix)) files.append(folder + entry);
  }
}

}  // namespace

OutputClaim::~OutputClaim() {
  guardedCall("OutputClaim", [&] { _removePlaceholders(); });
}

bool OutputClaim::take(const Any& name, const Reserved& isReserved) {
  const OvMuxer* muxer = _pipe.muxer();
  _splits = muxer && (muxer->getParam("splitVideo") || muxer->getParam("splitAudio"));
  const Any stem = OvFile::stripExt(name);
  const std::string extension = OvFile::getExt(name).utf8();
  for (int n = 0; n <= kMostSuffixes; ++n) {
    _pipe.setFilename(n == 0 ? name : Any::strcat(stem, ovFormat("_%d.%s", n, extension.c_str())));
    if (_tryCurrentName(isReserved)) return true;
    _removePlaceholders();
  }
  _names.clear();
  return false;
}

bool OutputClaim::_tryCurrentName(const Reserved& isReserved) {
  _names = outputFilesOf(_pipe);
  if (const Any icon = streamIconFile(_pipe); icon.isValid()) _names.append(icon);
  if (!files().empty() || std::ranges::any_of(_names, isReserved)) return false;
  for (const Any& name : _names) {
    if (_placeholders.contains(name)) continue;
    // Any other reason for a failure is left for the muxer to meet and to report.
    if (openFile(name, "wbx")) {
      _placeholders.append(name);
    } else if (isOccupied(name)) {
      return false;
    }
  }
  return true;
}

AnyVector OutputClaim::files() const {
  AnyVector found;
  for (const Any& name : _names) {
    if (isOccupied(name)) found.append(name);
    if (_splits) appendPieces(name, found);
  }
  return found;
}

void OutputClaim::_removePlaceholders() {
  for (const Any& name : _placeholders) {
    if (OvFile::flength(name) == 0) OvFile::rm(name);
  }
  _placeholders.clear();
}
