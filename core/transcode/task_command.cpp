// The post-processing command of a task. It is written for the splitter of execute_process.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/detail/visit_text.h"
#include "core/base/file.h"
#include "core/base/text.h"
#include "core/codec/decode_pipe.h"
#include "core/transcode/detail/job_files.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/task.h"

namespace {

using Names = std::vector<std::string>;

// Follows the splitter's state through a command line, to insert names that no quote or blank of theirs can break up.
class CommandWriter {
 public:
  /// Takes the first character, or run of backslashes, off `text` and writes it with the meaning that it has there.
  void copyFrom(std::string_view& text) {
    const size_t backslashes = std::min(text.find_first_not_of('\\'), text.size());
    if (text.substr(backslashes).starts_with('"')) {
      _protectBackslashes();
      _line += text.substr(0, backslashes + 1);
      if (backslashes % 2 == 0) _quoted = !_quoted;
      if (backslashes > 0) _argumentIsEmpty = false;
      text.remove_prefix(backslashes + 1);
      return;
    }
    const char c = text.front();
    _line += c;
    _openBackslashes = c == '\\' ? _openBackslashes + 1 : 0;
    _argumentIsEmpty = !_quoted && (c == ' ' || c == '\t');
    text.remove_prefix(1);
  }

  /// Each path becomes an argument of its own.
  void writePaths(const Names& paths) {
    for (const std::string& path : paths) {
      if (&path != paths.data()) {
        _write(_quoted ? "\" \"" : " ");
        _argumentIsEmpty = true;
      }
      _writeQuoted(path.starts_with('-') ? "./" + path : path);
    }
  }

  /// A part of a name, which is a path only where it begins an argument.
  void writePart(const std::string& part) { _argumentIsEmpty ? writePaths({part}) : _writeQuoted(part); }

  const std::string& line() const { return _line; }

 private:
  void _writeQuoted(const std::string& name) {
    const std::string escaped = OvText::cliEscape(name).utf8();
    _write(_quoted ? std::string_view(escaped).substr(1, escaped.size() - 2) : escaped);
    if (!name.empty()) _argumentIsEmpty = false;
  }

  // Names hold no backslash of their own, so one in `text` escapes a quote.
  void _write(std::string_view text) {
    if (text.empty()) return;
    if (text.front() == '"' || text.front() == '\\') _protectBackslashes();
    _line += text;
    _openBackslashes = 0;
  }

  // Doubles the plain backslashes at the end of the line, because a quote is about to follow.
  void _protectBackslashes() {
    _line.append(_openBackslashes, '\\');
    _openBackslashes = 0;
  }

  std::string _line;
  size_t _openBackslashes = 0;
  bool _quoted = false;
  bool _argumentIsEmpty = true;
};

struct Placeholders {
  Names inputs;
  Names outputs;
  std::string folder;
  std::string baseName;
};

std::string systemName(const Any& name) { return name.isText() ? OvFile::osFname(name).utf8() : std::string(); }

Placeholders placeholdersOf(const OvTask& task) {
  Placeholders names;
  for (const OvDecodePipe* decoder : task.decoders()) names.inputs.push_back(systemName(decoder->getParam("filename")));
  const OvEncodePipe* pipe = task.encoder();
  if (!pipe) return names;
  for (const Any& output : outputFilesOf(*pipe)) names.outputs.push_back(systemName(output));
  names.folder = OvFile::getPath(names.outputs.front()).utf8();
  names.baseName = OvFile::getBasename(names.outputs.front()).utf8();
  // The files of several streams of one type are numbered "name#1" and so on.
  if (names.outputs.size() > 1 && (pipe->nrVideoStreams() > 1 || pipe->nrAudioStreams() > 1)) {
    names.baseName = names.baseName.substr(0, names.baseName.find('#'));
  }
  return names;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Takes the longest number that counts one of `names` off the text and gives that name; without a number, all of them.
Names takeSelection(std::string_view& text, const Names& names) {
  for (size_t number = names.size(); number > 0; --number) {
    if (takePrefix(text, std::to_string(number))) return {names[number - 1]};
  }
  return names;
}

std::string fillIn(std::string_view text, const Placeholders& names) {
  CommandWriter writer;
  while (!text.empty()) {
    if (takePrefix(text, "%op")) {
      writer.writePaths({names.folder});
    } else if (takePrefix(text, "%ob")) {
      writer.writePart(names.baseName);
    } else if (takePrefix(text, "%o")) {
      writer.writePaths(takeSelection(text, names.outputs));
    } else if (takePrefix(text, "%i")) {
      writer.writePaths(takeSelection(text, names.inputs));
    } else {
      writer.copyFrom(text);
    }
  }
  return writer.line();
}

}  // namespace

Any OvTask::currentPostprocessCommand() const {
  if (!_postprocessCommand.isText()) return _postprocessCommand;
  const std::string line = fillIn(_postprocessCommand.utf8(), placeholdersOf(*this));
  // A name that is not valid UTF-8 would not survive as wide text.
  const Any command = textLike(_postprocessCommand, line);
  return command.utf8() == line ? command : Any(line);
}
