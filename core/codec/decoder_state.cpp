#include "core/codec/decoder_state.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/base/status.h"
#include "core/base/util.h"
#include "core/codec/registry.h"
#include "core/value/any_vector.h"
#include "core/value/date_time.h"
#include "core/xml/xml_parser.h"

namespace {

constexpr char kStateFile[] = "state.xml";
constexpr char kStateClass[] = "decoderState";
constexpr char kStateVersion[] = "2.0";
constexpr size_t kDigestLength = 32;

// A large block gets a gzip file of its own, and leaves an empty text behind under its key with this prefix.
constexpr std::string_view kBlobPrefix = "BLOB_";
constexpr int kMaxInlineBytes = 128;

std::string markerOf(const std::string& key) { return std::string(kBlobPrefix) + key; }

bool isPlainName(std::string_view key) { return key.find_first_of("/\\") == std::string_view::npos; }

Any blobPath(const Any& folder, const std::string& key) { return OvFile::joinPath(folder, key + ".dat"); }

bool shouldBeStoredAsBlob(const AnyDict& state, const std::string& key) {
  const std::string marker = markerOf(key);
  return state[key].isGeneric() && state[key].size() > kMaxInlineBytes && isPlainName(key) &&
         marker.size() <= AnyDict::MAX_KEY_LENGTH && !state.contains(marker);
}

int writeState(const Any& folder, const Any& file, const AnyDict& state) {
  AnyDict stored;
  for (const auto& [key, value] : state) {
    if (!shouldBeStoredAsBlob(state, key)) {
      stored.set(key, value);
      continue;
    }
    if (OvFile::compress(blobPath(folder, key), value.asBytes().data(), value.size()) != OV_OK)
      return OV_ERR_FILE_WRITE;
    stored.set(markerOf(key), "");
  }
  const AnyDict document("decoder", std::move(stored), "modified", OvFile::lastModified(file).toI64(), "__version__",
                         kStateVersion, "filename", file);
  return XmlParser::storeDict(OvFile::joinPath(folder, kStateFile), document, kStateClass, kStateVersion);
}

bool readDocument(const Any& folder, AnyDict& document) {
  const Any path = OvFile::joinPath(folder, kStateFile);
  Any className;
  Any version;
  return OvFile::isFile(path) && XmlParser::restoreDict(path, document, className, version) == OV_OK &&
         className == kStateClass;
}

bool readBlobs(const Any& folder, const AnyDict& stored, AnyDict& state) {
  for (const auto& [key, value] : stored) {
    if (!key.starts_with(kBlobPrefix) || !value.isText() || value) {
      state.set(key, value);
      continue;
    }
    const std::string name = key.substr(kBlobPrefix.size());
    Any block;
    if (!isPlainName(name) || OvFile::decompress(blobPath(folder, name), block) != OV_OK) return false;
    if (block.size() <= kMaxInlineBytes) return false;  // Such a block never had a file: this one was cut or emptied.
    state.set(name, std::move(block));
  }
  return true;
}

bool isDigest(std::string_view name) {
  return name.size() == kDigestLength && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool makeFolder(const Any& path) { return OvFile::mkdir(path) == OV_OK || OvFile::isDir(path); }

}  // namespace

OvDecoderStateManager::OvDecoderStateManager(const char* name, const Any& base) {
  const Any parent = base ? base : OvFile::joinPath(ov_registry()->userSettingsDir(), "decstate");
  if (!base) makeFolder(parent);
  _folder = OvFile::joinPath(parent, name);
  _disabled = !makeFolder(_folder);
  if (_disabled) ov_log()->error("Filed to create %s, decder state managing will be disabled", _folder.utf8().c_str());
}

int OvDecoderStateManager::storeState(const Any& file, const OvDecoderState& state) {
  if (_disabled) return OV_ERR_FAILED;
  const Any folder = _fileStateDir(file);
  OvFile::rmdir(folder);
  const int status = makeFolder(folder) ? writeState(folder, file, state) : OV_ERR_FILE_WRITE;
  if (status != OV_OK) OvFile::rmdir(folder);
  return status;
}

int OvDecoderStateManager::restoreState(const Any& file, OvDecoderState& state) {
  AnyDict stored;
  if (!_stateStored(file, &stored)) return OV_ERR_FAILED;
  AnyDict whole;
  if (!readBlobs(_fileStateDir(file), stored, whole)) {
    deleteState(file);
    return OV_ERR_FAILED;
  }
  state.swap(whole);
  return OV_OK;
}

bool OvDecoderStateManager::stateStored(const Any& file) { return _stateStored(file, nullptr); }

int OvDecoderStateManager::deleteState(const Any& file) { return OvFile::rmdir(_fileStateDir(file)); }

void OvDecoderStateManager::clearStates() {
  for (const Any& entry : OvFile::ls(_folder)) {
    if (OvFile::isDir(entry) && isDigest(OvFile::getBasename(entry).utf8())) OvFile::rmdir(entry);
  }
}

Any OvDecoderStateManager::_fileStateDir(const Any& file) const {
  // Any other value has an empty digest, which would name the whole cache.
  OV_ASSERT(file.isText(), "The file name is no text");
  return OvFile::joinPath(_folder, OvUtil::md5Digest(file));
}

bool OvDecoderStateManager::_stateStored(const Any& file, AnyDict* decoder) {
  if (_disabled) return false;
  const Any folder = _fileStateDir(file);
  if (!OvFile::isDir(folder)) return false;

  AnyDict document;
  const bool valid = readDocument(folder, document) && document["modified"] == OvFile::lastModified(file).toI64() &&
                     document["decoder"].isDict();
  if (!valid) {
    OvFile::rmdir(folder);
  } else if (decoder) {
    decoder->swap(document["decoder"].asDict());
  }
  return valid;
}
