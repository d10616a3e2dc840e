/*
 * Reads an INI file into two parallel lists, section names and their key-value pairs, and answers
 * lookups from them. IniReader takes the file line by line, collecting problems as it goes.
 * OvIniParser::load then indexes the first occurrence of each name and swaps everything in, so the
 * lists and their indexes change together. The typed getters all go through getValue, which uses
 * those indexes.
 */
#include "core/base/ini_parser.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/detail/ascii.h"
#include "core/base/detail/c_locale.h"
#include "core/base/detail/file_ptr.h"
#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/value/detail/dict_keys.h"

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kLineEnd = " \t\r";
// The shortest lines with a meaning are "a=b" and "[a]".
constexpr size_t kShortestLine = 3;

/// False at the end of the file and after an error. A line ends at LF, CR LF or CR alone.
bool readLine(std::FILE* file, std::string& line) {
  line.clear();
  for (int c; (c = std::getc(file)) != EOF; line += static_cast<char>(c)) {
    if (c == '\n') return true;
    if (c == '\r') {
      // A lone CR has already consumed the first character of the next line, which has to go back.
      if (const int next = std::getc(file); next != '\n' && next != EOF) std::ungetc(next, file);
      return true;
    }
  }
  // A last line without a line end still counts, but one cut short by a read error does not.
  return !line.empty() && !std::ferror(file);
}

/// The UTF-8 byte-order mark that some editors write at the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Appends the sections of one file to the lists it is given.
class IniReader {
 public:
  // The names and pairs grow in step: the pairs of names[i] are at pairs[i].
  IniReader(AnyVector& names, AnyVector& pairs, AnyVector& errors) : _names(names), _pairs(pairs), _errors(errors) {}

  int read(const Any& path) {
    const FilePtr file = openFile(path, "rb");
    if (!file) {
      _errors.append("Failed to open file");
      return OV_ERR_FILE_READ;
    }
    // A line ends at its first zero byte.
    for (std::string line; readLine(file.get(), line); ++_lineNumber) {
      // Left in place, the mark would hide a '[' or '#' at the start of the first line.
      if (_lineNumber == 1 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
      _parseLine(line.c_str());
    }
    // The end of the file and a read error both end the loop, so only the stream can tell which it
    // was.
    if (!std::ferror(file.get())) return _status;

    _report("read failed");
    // The last section may be incomplete.
    _names.popBack();
    // Both lists lose their last entry, which keeps their indexes matched.
    _pairs.popBack();
    return OV_ERR_FILE_READ;
  }

 private:
  void _parseLine(std::string_view line) {
    line = trimBack(trimFront(line, kBlanks), kLineEnd);
    // Comments are dropped before the length check, so a lone '#' is not reported as too short.
    if (line.empty() || line.front() == '#' || line.front() == '!') return;
    if (line.size() < kShortestLine) return _report("line too short");
    if (line.front() == '[') return _parseSection(line.substr(1));
    // _parsePair appends to the last section, so there must be one.
    if (_names.empty()) return _reject("data outside section");
    _parsePair(line);
  }

  // Gets the text after '['. Whatever follows the first ']' is ignored, and blanks inside the
  // brackets belong to the name.
  void _parseSection(std::string_view text) {
    const size_t end = text.find(']');
    if (end == text.npos || end == 0) return _reject("unterminated or empty section");
    _names.append(text.substr(0, end));
    // A section without pairs needs its empty list too, or later sections would get the wrong
    // pairs.
    _pairs.append(AnyVector());
  }

  void _parsePair(std::string_view line) {
    // The first '=' wins over any ':', so "a:b=c" has the key "a:b", and "k = x=y" has the value
    // "x=y". A colon separates only in a line without '='.
    size_t separator = line.find('=');
    if (separator == line.npos) separator = line.find(':');
    if (separator == line.npos) return _reject("can't parse line");
    const std::string_view key = trimBack(line.substr(0, separator), kBlanks);
    const std::string_view value = trimFront(line.substr(separator + 1), kBlanks);
    if (key.empty()) return _reject("key too short");
    if (value.empty()) return _reject("value too short");
    _pairs.back().asVector().append(AnyVector(key, value));
  }

  // Lists a problem and leaves the status alone; _reject also turns the result into a syntax
  // error.
  void _report(const char* problem) { _errors.append(ovFormat("line %d: %s", _lineNumber, problem)); }

  void _reject(const char* problem) {
    _report(problem);
    _status = OV_ERR_SYNTAX;
  }

  AnyVector& _names;
  AnyVector& _pairs;
  AnyVector& _errors;
  int _lineNumber = 1;
  int _status = OV_OK;
};

template <class Number>
Number readInteger(const char* text, Number (*parse)(const char*, const char**), const char* failure) {
  const char* end = nullptr;
  const Number number = parse(text, &end);
  // `end` stays at the start when no number was read. Text after the number is not checked.
  OV_ASSERT(end != text, failure);
  return number;
}

}  // namespace

// Everything is built in local lists and swapped in at the end. This also happens after a failure:
// a file that cannot be opened leaves the parser empty, and one with faulty lines leaves the
// sections that could be read.
int OvIniParser::load(const Any& path, AnyVector* errors) {
  AnyVector names, pairs, problems;
  const int status = IniReader(names, pairs, problems).read(path);
  FirstIndex firstSection;
  std::vector<FirstIndex> firstPair(pairs.size());
  for (int section = 0; section < names.size(); ++section) {
    // try_emplace keeps the entry that is already there, so the first of several equal names stays
    // the one found. The same holds for the keys below.
    firstSection.try_emplace(names[section].asString(), section);
    const AnyVector& sectionPairs = pairs[section].asVector();
    for (int pair = 0; pair < sectionPairs.size(); ++pair) {
      firstPair[section].try_emplace(sectionPairs[pair].asVector()[0].asString(), pair);
    }
  }
  _names.swap(names);
  _pairs.swap(pairs);
  _firstSection.swap(firstSection);
  _firstPair.swap(firstPair);
  if (errors) *errors = std::move(problems);
  return status;
}

const char* OvIniParser::section(int i) const {
  OV_ASSERT(i >= 0 && i < nrSections(), "Invalid section index");
  return _names[i].asString();
}

int OvIniParser::getSectionItems(const char* section, AnyDict* items) const {
  OV_ASSERT(items, "items argument must not be null");
  const Any& pairs = _pairsOf(section);
  items->clear();
  // The keys are views of strings that _pairs owns, so _pairs must not change while they are in
  // use.
  std::vector<std::string_view> keys;
  for (const Any& pair : pairs.asVector()) keys.emplace_back(pair.asVector()[0].asString());
  for (const size_t i : dictKeyOrder(keys)) items->set(keys[i], pairs.asVector()[i].asVector()[1]);
  return pairs.isValid() ? OV_OK : OV_ERR_FAILED;
}

// The result refers into the parser's own lists, so it must not be kept across a call of load.
const Any& OvIniParser::getValue(const char* section, const char* key) const {
  const int index = _sectionIndex(section);
  // A null key must not reach find, which would build a std::string from it.
  if (index < 0 || !key) return Any::null();
  const auto pair = _firstPair[index].find(key);
  return pair == _firstPair[index].end() ? Any::null() : _pairs[index].asVector()[pair->second].asVector()[1];
}

int OvIniParser::getInt32Value(const char* section, const char* key, int defaultValue) const {
  // A missing key gives the invalid value, whose null text selects the default.
  const char* text = getValue(section, key).asString();
  return text ? readInteger(text, parseInt, "Couldn't read int value") : defaultValue;
}

long long OvIniParser::getInt64Value(const char* section, const char* key, long long defaultValue) const {
  const char* text = getValue(section, key).asString();
  return text ? readInteger(text, parseInt64, "Couldn't read int64_t value") : defaultValue;
}

double OvIniParser::getFloatValue(const char* section, const char* key, double defaultValue) const {
  const char* text = getValue(section, key).asString();
  if (!text) return defaultValue;
  // Going through a float limits the precision: "0.1" comes back as about 0.1000000015.
  float number = 0;
  OV_ASSERT(scanText(text, "%f", &number) == 1, "Couldn't read double value");
  return number;
}

int OvIniParser::_sectionIndex(const char* section) const {
  // A null name counts as not found, as a std::string cannot be built from it.
  if (!section) return -1;
  const auto found = _firstSection.find(section);
  return found == _firstSection.end() ? -1 : found->second;
}

// An unknown section passes -1 as the index, and getSectionItems recognises that case by the
// invalid value it gets.
const Any& OvIniParser::_pairsOf(const char* section) const { return _pairs[_sectionIndex(section)]; }
