#pragma once

#include "core/base/export.h"
#include "core/stream/bufstream.h"
#include "core/value/any.h"

/// Side files, "<name>.md0" to "<name>.md7", in which an encoder keeps the statistics of its first pass. The record has
/// only `auxinfo`, which takes the MD_ commands, `close` and `release`.
using metadata_storage = bufstream;

/// Null when the name is empty or too long. No file is made yet.
OV_API metadata_storage* metadata_storage_new(const Any& name);

/// Owns a metadata store, whose files disappear with it. A file that was there before under one of its names is neither
/// written nor removed.
class OV_API OvMetadataFile {
 public:
  OvMetadataFile() = default;
  OvMetadataFile(const OvMetadataFile&) = delete;
  OvMetadataFile& operator=(const OvMetadataFile&) = delete;
  ~OvMetadataFile() { destroy(0); }

  /// Ends an earlier store. A dummy keeps only the name, for an encoder that makes its own files. Asserts when the
  /// store cannot be created.
  void init(const Any& fileName, bool dummy);
  void destroy(int abort);

  /// Null for a dummy.
  metadata_storage* metadata();
  Any filename() const { return _fileName; }
  bool inited() const { return _inited; }
  bool isDummy() const { return _dummy; }

 private:
  metadata_storage* _storage = nullptr;
  Any _fileName;
  bool _inited = false;
  bool _dummy = false;
};
