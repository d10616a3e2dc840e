#pragma once

#include "core/base/export.h"
#include "core/base/status.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/xml/xml_trans.h"

class OvCodec;

/// The metafile element that holds an audio-mix setup.
inline constexpr char OV_METAFILE_AUDIO_INTERLEAVE[] = "AudioInterleave";

/// An XML document that describes media in terms of other media files: an ordered list of named values.
///
/// Names may repeat; a lookup by name takes the first. An object is used by one thread at a time.
class OV_API OvMetafile {
 public:
  OvMetafile();
  /// Opens the file; `errorCode()` tells how that went.
  explicit OvMetafile(const Any& path);

  /// 0 for a file that did not open.
  int nrElements() const;
  /// Null when `i` is out of range.
  const char* elementName(int i) const;
  /// The shared invalid value when there is no such element.
  const Any& element(int i) const;
  const Any& element(const char* name) const;
  bool contains(const char* name) const;
  /// Unless a handler writes it, a value that is no dictionary is saved under its kind ("i32") and loses its name.
  void addElement(const char* name, const Any& value);

  /// The result of the last `open`.
  int errorCode() const { return _errorCode; }
  /// Never null. A file that cannot be read or parsed is described in the message buffer instead.
  const char* errorDesc() const;

  /// Replaces the elements by those of a file. After OV_ERR_FILE_READ or OV_ERR_SYNTAX there are none. OV_ERR_SYNTAX
  /// also for blocks of bytes that would take more than 64 MiB together and more than 64 bytes for each byte of the
  /// file, and when there is not the memory to read the values.
  int open(const Any& path);
  /// Returns OV_ERR_FILE_WRITE, leaving a previous file as it was, when the file cannot be written or the name of an
  /// element is no XML name.
  int save(const Any& path) const;
  /// Appends the names and values that alternate in the decoder's parameter "metaData", then saves. Asserts that its
  /// parameter "isMeta" is set; returns OV_ERR_FAILED when it gives no such list.
  int saveDecoder(OvCodec* codec, const Any& path);

  /// Lets `handler` read and write the elements of that name in every metafile. It stays the caller's and must outlive
  /// its registration. Handlers must not be changed while another thread opens or saves a metafile.
  static void registerHandler(const char* name, XmlTrans* handler);
  static void unregisterHandler(const char* name);
  /// Null when there is none.
  static XmlTrans* getHandler(const char* name);

 private:
  int _read(const Any& path);

  AnyVector _names;
  AnyVector _values;
  Any _errorText;
  int _errorCode = OV_OK;
};

/// Translates the elements of a metafile: "AudioInterleave", "MonoInterleave" (which is only read) and, when reading,
/// those of the registered handlers. Malformed parts are reported in the debug log and skipped.
class OV_API XmlTransMetafile : public XmlTrans {
 public:
  /// Relative file names in an "AudioInterleave" element are read as lying in `baseFolder`.
  explicit XmlTransMetafile(const Any& baseFolder = Any(""));

  void XmlToAny(const XmlNode* node, Any& value) override;
  /// A "Metafile" element gives the parallel lists "names" and "elements".
  void XmlToDict(const XmlNode* node, AnyDict& dict) override;
  void AnyToXml(const Any& value, XmlNode* node) override;

 private:
  Any _baseFolder;
};
