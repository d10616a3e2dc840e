// OvUtil's knowledge of where a P2 card keeps the files of a clip.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/base/detail/ascii.h"
#include "core/base/detail/find_entry.h"
#include "core/base/detail/visit_text.h"
#include "core/base/file.h"
#include "core/base/format.h"
#include "core/base/util.h"
#include "core/value/any_dict.h"

namespace {

// Exceeds the longest pathLength, 18, so the subtraction in getP2FolderStructure cannot fall below
// zero.
constexpr size_t kMinPathLength = 25;
constexpr size_t kMaxPathLength = 511;
constexpr size_t kClipNameLength = 6;
constexpr size_t kChannelDigits = 2;
constexpr int kMaxChannels = 15;

struct ClipFile {
  const char* key;
  std::string_view folder;
  std::string_view ending;
  bool perChannel;

  /// The length of "FOLDER/NAME.EXT".
  size_t pathLength() const {
    // For an audio file this is 5 + 1 + 6 + 2 + 4 = 18.
    return folder.size() + 1 + kClipNameLength + (perChannel ? kChannelDigits : 0) + ending.size();
  }
};

// The description comes first: without it there is no clip.
constexpr ClipFile kClipFiles[] = {
    {"clip", "CLIP", ".XML", false},   {"video", "VIDEO", ".MXF", false}, {"icon", "ICON", ".BMP", false},
    {"proxy", "PROXY", ".MP4", false}, {"audio", "AUDIO", ".MXF", true},  {"voice", "VOICE", ".WAV", true},
};

/// Four digits and two digits or letters, perhaps with a channel number.
bool isClipFileName(std::string_view name) {
  // The length check comes first because the substr calls below throw for a name that is too
  // short. "0001AB" and "0001AB03" pass; without a channel number the last test runs over nothing
  // and holds.
  if (name.size() != kClipNameLength && name.size() != kClipNameLength + kChannelDigits) return false;
  const auto isDigitOrLetter = [](char c) { return isAsciiDigit(c) || isAsciiLetter(c); };
  return std::ranges::all_of(name.substr(0, 4), isAsciiDigit) &&
         std::ranges::all_of(name.substr(4, 2), isDigitOrLetter) &&
         std::ranges::all_of(name.substr(kClipNameLength), isAsciiDigit);
}

/// Null for an unknown extension. Only the channel number tells audio from video.
const ClipFile* kindOfFile(const Any& path, bool hasChannel) {
  const std::string ending = '.' + OvFile::getExt(path).utf8();
  const ClipFile* found = nullptr;
  for (const ClipFile& kind : kClipFiles) {
    // The first match stands unless a later one suits the channel number better: "0001AB.MXF"
    // stays video, while "0001AB02.MXF" moves on to audio.
    if (equalsIgnoreCase(kind.ending, ending) && (!found || kind.perChannel == hasChannel)) found = &kind;
  }
  return found;
}

// Invalid when the folder or the file is missing, or when the entry found is not a file.
Any findClipFile(const Any& contents, const ClipFile& kind, const std::string& name) {
  const Any folder = findEntry(contents, kind.folder);
  if (!folder.isValid()) return {};
  const Any file = findEntry(folder, name + std::string(kind.ending));
  return OvFile::isFile(file) ? file : Any();
}

AnyVector findChannelFiles(const Any& contents, const ClipFile& kind, const std::string& clipName) {
  AnyVector files;
  for (int channel = 0; channel < kMaxChannels; ++channel) {
    const Any file = findClipFile(contents, kind, clipName + ovFormat("%.2d", channel));
    // Channels count from 00 without gaps, so the first missing number ends the list: with 00, 01
    // and 03 present, two files are returned.
    if (!file.isValid()) break;
    files.append(file);
  }
  return files;
}

}  // namespace

bool OvUtil::getP2FolderStructure(const Any& path, AnyDict& out) {
  out.clear();
  const std::string name = OvFile::getBasename(path).utf8();
  // Counted on the path's own text, not on its UTF-8 form, since the cut below works on that same
  // path.
  const size_t length = visitText(path, [](auto text) { return text.size(); });
  if (length < kMinPathLength || length > kMaxPathLength || !isClipFileName(name)) return false;
  const ClipFile* const given = kindOfFile(path, name.size() > kClipNameLength);
  if (!given) return false;

  // Cuts off the folder and file name: "/mnt/card/CONTENTS/VIDEO/0001AB.MXF" has 35 characters and
  // its video part 16, so the first 19 remain, with the final separator.
  const Any contents = path.substr(0, int(length - given->pathLength()));
  const std::string clipName = name.substr(0, kClipNameLength);
  out.set("baseName", clipName);
  // On this failure `out` already holds "baseName", so a caller must go by the return value.
  if (!findClipFile(contents, kClipFiles[0], clipName).isValid()) return false;

  for (const ClipFile& kind : kClipFiles) {
    out.set(kind.key,
            kind.perChannel ? Any(findChannelFiles(contents, kind, clipName)) : findClipFile(contents, kind, clipName));
  }
  return true;
}
