#include "core/xml/xml_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/base/detail/input_file.h"
#include "core/base/detail/output_file.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/xml/detail/expat_parser.h"
#include "core/xml/detail/xml_text.h"
#include "core/xml/detail/xml_writer.h"

namespace {

constexpr int kBlockSize = 64000;
// Expat scans a token that is not yet complete again from its start with every block that it is given. A block is
// therefore at least as long as what the parser may still hold unparsed, so that a long token costs time in proportion
// to its length; blocks stop growing where Expat's sizes, which are int, would come near their limit.
constexpr int kLargestBlock = 1 << 30;
// Trees are copied, translated and deleted recursively, so their depth is what bounds the stack.
constexpr int kMaxDepth = 1000;

/// Grows a tree from the events of one Expat parser.
class TreeBuilder {
 public:
  TreeBuilder() {
    XML_SetUserData(_expat.get(), this);
    XML_SetElementHandler(_expat.get(), _dispatch<&TreeBuilder::_startElement>, _dispatch<&TreeBuilder::_endElement>);
    XML_SetCharacterDataHandler(_expat.get(), _dispatch<&TreeBuilder::_characters>);
    // The tree keeps nothing else of the document (comments, processing instructions, declarations), but each piece
    // of it is an event that ends a block's growth. Internal entities are still expanded.
    XML_SetDefaultHandlerExpand(_expat.get(), _passedOver);
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  /// Room for the next block in the parser's own buffer, so that the file's bytes are held once; null when there is no
  /// memory for it, which `error` then tells.
  void* nextBlock(int size) { return XML_GetBuffer(_expat.get(), size); }
  /// Parses the `size` bytes written into the room that `nextBlock` gave.
  bool parse(int size, bool isFinal) { return XML_ParseBuffer(_expat.get(), size, isFinal) == XML_STATUS_OK; }
  /// The bytes given since the end of the last event: at least all that the parser holds unparsed.
  int64_t unreported(int64_t given) const { return given - _reportedTo; }
  const char* error() const { return _refusal ? _refusal : XML_ErrorString(XML_GetErrorCode(_expat.get())); }
  int line() const { return static_cast<int>(XML_GetCurrentLineNumber(_expat.get())); }
  std::unique_ptr<XmlNode> takeRoot() { return std::move(_root); }

 private:
  template <auto handler, class... Args>
  static void _dispatch(void* userData, Args... args) noexcept {
    auto* builder = static_cast<TreeBuilder*>(userData);
    builder->_noteEvent();
    if (builder->_refusal) return;  // A stopped parser still delivers some events.
    try {
      (builder->*handler)(args...);
    } catch (...) {
      builder->_refuse(XML_ErrorString(XML_ERROR_NO_MEMORY));
    }
  }

  static void _passedOver(void* userData, const XML_Char*, int) noexcept {
    static_cast<TreeBuilder*>(userData)->_noteEvent();
  }

  void _startElement(const char* name, const char** attrs) {
    if (_open.size() == kMaxDepth) return _refuse("elements nested too deeply");
    if (_open.empty()) {
      _root = std::make_unique<XmlNode>(name, attrs);
      _open.push(_root.get());
    } else {
      _open.push(new XmlNode(name, attrs, _open.back()));
    }
  }
  void _endElement(const char*) { _open.pop(); }
  void _characters(const char* text, int length) { _open.back()->addRawData(text, length); }

  void _noteEvent() {
    XML_Parser expat = _expat.get();
    _reportedTo = std::max<int64_t>(_reportedTo, XML_GetCurrentByteIndex(expat) + XML_GetCurrentByteCount(expat));
  }

  void _refuse(const char* reason) {
    _refusal = reason;
    XML_StopParser(_expat.get(), XML_FALSE);
  }

  ExpatPtr _expat = createExpat();
  std::unique_ptr<XmlNode> _root;
  XmlNodeStack _open;
  const char* _refusal = nullptr;
  int64_t _reportedTo = 0;
};

/// Puts the whole text into the message buffer, however long the path in it.
int fail(int status, const std::string& text) {
  ov_log()->logs(OV_LOG_ERROR, text.c_str());
  return status;
}

bool isDeeperThan(const XmlNode& node, int depth) {
  return depth == 0 || std::ranges::any_of(node.children(),
                                           [depth](const XmlNode* child) { return isDeeperThan(*child, depth - 1); });
}

/// What keeps the tree from being read back as it stands: the first name in it that is no XML name; empty when none.
/// Nodes without a narrow name are left out of the file, and so are not looked at.
std::string misnamed(const XmlNode& node) {
  if (!node.name()) return {};
  if (!isXmlName(node.name())) return ovFormat("invalid element name '%s'", node.name());
  for (const auto& [key, value] : node.attrs()) {
    if (!isXmlName(key)) return ovFormat("invalid attribute name '%s'", key.c_str());
  }
  for (const XmlNode* child : node.children()) {
    if (std::string reason = misnamed(*child); !reason.empty()) return reason;
  }
  return {};
}

/// Whether a declaration of this document type is well-formed; the parser would refuse the file otherwise.
bool isDoctype(const char* doctype, const XmlNode& root) {
  return parsesAsXml(ovFormat("<!DOCTYPE %s>\n<%s/>", doctype, root.name()));
}

std::string documentText(const XmlNode& root, const char* doctype, bool indent) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  if (doctype) text += ovFormat("<!DOCTYPE %s>\n", doctype);
  if (indent) {
    appendIndented(text, root, 0);
  } else {
    appendCompact(text, root);
  }
  return text;
}

std::string withCrLf(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + std::ranges::count(text, '\n'));
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

std::FILE* standardStream(std::string_view name) {
  if (name == "stdout") return stdout;
  return name == "stderr" ? stderr : nullptr;
}

}  // namespace

XmlParser::XmlParser() = default;

XmlParser::XmlParser(const XmlParser& other) { *this = other; }

XmlParser& XmlParser::operator=(const XmlParser& other) {
  _root = other._root ? std::make_unique<XmlNode>(*other._root) : nullptr;
  return *this;
}

XmlParser::~XmlParser() = default;

int XmlParser::parseFile(const Any& path) {
  // Kept to the end, because `path` may be an attribute in it.
  const std::unique_ptr<XmlNode> previous = std::move(_root);
  const std::string name = path.utf8();
  if (const std::string why = whyNotSeekable(path); !why.empty()) {
    return fail(OV_ERR_FILE_READ, "Can not open file " + name + ": " + why);
  }
  InputFile file(path);
  if (!file.isOpen()) return fail(OV_ERR_FILE_READ, "Can not open file " + name);

  TreeBuilder builder;
  const auto syntaxError = [&] {
    return fail(OV_ERR_SYNTAX,
                ovFormat("Error in xml file %s %s at line %d", name.c_str(), builder.error(), builder.line()));
  };
  for (bool isFinal = false; !isFinal;) {
    const int wanted = int(std::clamp<int64_t>(builder.unreported(file.position()), kBlockSize, kLargestBlock));
    void* block = builder.nextBlock(wanted);
    if (!block) return syntaxError();
    const size_t size = file.readSome(block, size_t(wanted));
    if (file.failed()) return fail(OV_ERR_FILE_READ, "Can not read file " + name);
    isFinal = size < size_t(wanted);
    if (!builder.parse(int(size), isFinal)) return syntaxError();
  }
  _root = builder.takeRoot();
  return OV_OK;
}

int XmlParser::storeXmlTree(const Any& path, const XmlNode* root, const char* doctype, bool indent) {
  const std::string name = path.utf8();
  const std::string failure = "Can not write '" + name + "'";
  if (!root || !root->name()) return fail(OV_ERR_FILE_WRITE, failure + ": no root element");
  if (isDeeperThan(*root, kMaxDepth)) return fail(OV_ERR_FILE_WRITE, failure + ": elements nested too deeply");
  if (std::string reason = misnamed(*root); !reason.empty()) return fail(OV_ERR_FILE_WRITE, failure + ": " + reason);
  if (doctype && !isDoctype(doctype, *root)) {
    return fail(OV_ERR_FILE_WRITE, failure + ": invalid document type '" + doctype + "'");
  }

  const std::string text = documentText(*root, doctype, indent);
  if (std::FILE* stream = standardStream(name)) {
    const bool written = std::fputs(text.c_str(), stream) != EOF && std::fflush(stream) == 0;
    return written ? OV_OK : fail(OV_ERR_FILE_WRITE, failure);
  }
  OutputFile file(path, OutputFile::Mode::Replace);
  if (!file.ok()) return fail(OV_ERR_FILE_WRITE, "Can not open '" + name + "' for writing");
  file.write(withCrLf(text));
  return file.close() ? OV_OK : fail(OV_ERR_FILE_WRITE, failure);
}

int XmlParser::storeXmlTree(const Any& path, const XmlNode* root, const char* doctype) {
  return storeXmlTree(path, root, doctype, true);
}
