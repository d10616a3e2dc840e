// The members of OvFile that work on path texts.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/base/detail/ascii.h"
#include "core/base/detail/path_text.h"
#include "core/base/detail/visit_text.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/value/any_vector.h"

namespace {

template <class Char>
using Text = std::basic_string<Char>;
template <class Char>
using TextView = std::basic_string_view<Char>;

// Only the opposite separator is replaced: with '/' as `separator`, a\b/c becomes a/b/c.
template <class Char>
Text<Char> withSeparator(TextView<Char> path, char separator) {
  Text<Char> result(path);
  std::ranges::replace(result, Char(separator == '\\' ? '/' : '\\'), Char(separator));
  return result;
}

template <class Char>
TextView<Char> fileNameOf(TextView<Char> path) {
  return path.substr(fileNameStart(path));
}

// Only the file name is searched, so the dot in "dir.d/file" is not taken for an extension.
// "a.tar.gz" gives "gz"; both "a" and "a." give an empty view.
template <class Char>
TextView<Char> extensionOf(TextView<Char> path) {
  const TextView<Char> name = fileNameOf(path);
  const size_t dot = name.rfind('.');
  return name.substr(dot == name.npos ? name.size() : dot + 1);
}

// Searching the UTF-8 text serves wide parts too, as both separators are ASCII. When no part holds
// one, the platform's separator decides.
char firstSeparator(const AnyVector& parts) {
  for (const Any& part : parts) {
    OV_ASSERT(part.isText(), "findsep: invalid argument");
    const std::string text = part.utf8();
    const auto separator = std::ranges::find_if(text, isPathSeparator);
    if (separator != text.end()) return *separator;
  }
  return *path_separator();
}

template <class Char>
TextView<Char> trimSeparators(TextView<Char> part) {
  while (!part.empty() && isPathSeparator(part.front())) part.remove_prefix(1);
  while (!part.empty() && isPathSeparator(part.back())) part.remove_suffix(1);
  return part;
}

// `textOf` selects the character width in which all parts are read. The list must not be empty,
// since parts[0] is read unchecked. For "a/", "/b\c/" and "" the separator is '/', the path grows
// from "a" to "a/b\c", and the last step makes it "a/b/c".
template <class Char>
Any joinParts(const AnyVector& parts, Text<Char> (Any::*textOf)() const) {
  const char separator = firstSeparator(parts);
  Text<Char> path = (parts[0].*textOf)();
  // A root has no name, but the separator after it is still due.
  const bool hasFirstPart = !path.empty();
  // One separator is dropped here because the loop puts one before each name. "/" becomes empty
  // this way, and hasFirstPart remembers that it was a root: "/" and "usr" give "/usr".
  if (hasFirstPart && isPathSeparator(path.back())) path.pop_back();

  for (int i = 1; i < parts.size(); ++i) {
    const Text<Char> part = (parts[i].*textOf)();
    const TextView<Char> name = trimSeparators<Char>(part);
    if (name.empty()) continue;
    // An empty first part gets no separator after it, so "" and "a" give "a" and not the absolute
    // "/a".
    if (hasFirstPart || !path.empty()) path += separator;
    path += name;
  }
  if (path.empty() && !hasFirstPart) return {};
  // The first part was a lone separator and no name followed, so the root is put back.
  if (path.empty()) path += separator;
  return withSeparator<Char>(path, separator);
}

template <class Char>
Text<Char> escapeForShell(TextView<Char> text) {
  constexpr std::u16string_view kSpecial = u"|&;<>()$`\\\"' \t*?[]{}#~!";
  Text<Char> escaped;
  for (const Char c : text) {
    if (c == '\n') {
      // After a backslash the shell would drop it.
      escaped += {'\'', '\n', '\''};
      continue;
    }
    if (kSpecial.find(c) != kSpecial.npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

Any OvFile::osFname(const Any& path) {
  Any result = path;
  setSeparator(result, *path_separator());
  return result;
}

void OvFile::winFname(const Any& in, Any& out) { out = osFname(in); }

// The new text is a string of its own and is compared before `path` is assigned, because `text` is
// only a view and is not to be read after that.
bool OvFile::setSeparator(Any& path, char separator) {
  return visitText(path, [&](auto text) {
    const auto result = withSeparator(text, separator);
    const bool changed = result != text;
    if (changed) path = result;
    return changed;
  });
}

Any OvFile::joinPath(const AnyVector& parts) {
  if (parts.empty()) return "";
  // A single part is returned as it is, with its separators unchanged.
  if (parts.size() == 1) return parts[0];
  // One wide part is enough to have all parts read as UTF-16.
  const bool wide = std::any_of(parts.begin(), parts.end(), [](const Any& part) { return part.isWString(); });
  return wide ? joinParts(parts, &Any::utf16) : joinParts(parts, &Any::utf8);
}

Any OvFile::joinPath(const Any& a, const Any& b) { return joinPath(AnyVector(a, b)); }

Any OvFile::getPath(const Any& path) {
  if (!path.isText()) return {};
  return visitText(path, [](auto text) -> Any {
    const bool hasBackslash = text.find('\\') != text.npos;
    return withSeparator(text.substr(0, fileNameStart(text)), hasBackslash ? '\\' : '/');
  });
}

Any OvFile::getFilename(const Any& path) {
  OV_ASSERT(path.isText(), "OvFile.getFilename: invalid argument type");
  return visitText(path, [](auto text) -> Any { return fileNameOf(text); });
}

Any OvFile::getExt(const Any& path, bool lower) {
  OV_ASSERT(path.isText(), "OvFile.getExt: filename argument must be string");
  if (lower) return toAsciiLower(extensionOf<char>(path.utf8()));
  return visitText(path, [](auto text) -> Any { return extensionOf(text); });
}

// Cuts at the last dot: "d/a.tar.gz" gives "a.tar", and ".profile" gives an empty text. Without a
// dot, rfind gives npos and substr keeps the whole name.
Any OvFile::getBasename(const Any& path) {
  OV_ASSERT(path.isText(), "OvFile.getBasename: invalid argument type");
  return visitText(path, [](auto text) -> Any {
    const auto name = fileNameOf(text);
    return name.substr(0, name.rfind('.'));
  });
}

Any OvFile::stripExt(const Any& path) {
  OV_ASSERT(path.isText(), "OvFile.stripExt: filename argument must be string");
  return visitText(path, [](auto text) -> Any {
    // The extra 1 is the dot. A name that ends in a dot has an empty extension and keeps the dot
    // here, while getBasename drops it.
    if (const size_t length = extensionOf(text).size()) text.remove_suffix(length + 1);
    return text;
  });
}

// For "d/a.png" and "jpg" this joins "d/" and "a.jpg". Without a folder, getPath gives an empty
// text, to which joinPath adds no separator. `ext` must not be null and comes without its dot.
Any OvFile::changeExt(const Any& path, const char* ext) {
  return joinPath(getPath(path), Any::strcat(getBasename(path), std::string(".") + ext));
}

Any OvFile::joinExt(const Any& name, const Any& ext) {
  OV_ASSERT(name.isText(), "OvFile.joinExt: filename argument must be string");
  OV_ASSERT(ext.isText(), "OvFile.joinExt: extension argument must be string");
  const bool hasDot = visitText(name, [](auto text) { return text.ends_with('.'); });
  return Any::strcat(hasDot ? name : Any::strcat(name, "."), textLike(name, ext));
}

bool OvFile::isAbsolutePath(const Any& path) {
  OV_ASSERT(path.isText(), "OvFile.isAbsolutePath: invalid argument type");
  const std::string text = path.utf8();
  // front() below needs at least one character.
  OV_ASSERT(!text.empty());
  return isPathSeparator(text.front()) || startsWithDrive(text);
}

Any OvFile::shellEscape(const Any& text) {
  if (!text.isText()) return {};
  return visitText(text, [](auto view) -> Any { return escapeForShell(view); });
}
