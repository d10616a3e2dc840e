#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/stream/auxinfo_records.h"
#include "core/stream/detail/file_writer.h"

class WriteFailure;

/// What a muxer has reported about a DVD-Video stream. Packs are numbered over all files.
struct DvdReports {
  struct File {
    std::string name;
    SharedFile output;  // Held open until its packs are complete.
    int firstPack = 0;
    int packCount = 0;
    uint32_t endTime = 0;
  };
  using SyncLists = std::vector<std::vector<int32_t>>;

  std::vector<File> files;
  std::vector<OvAuxNavPack> packs;
  std::vector<int> cellStarts;
  SyncLists audioSync;
  SyncLists subpictureSync;
  uint32_t audioLimit = 0;
  bool menu = false;
};

/// Collects the DVD_ commands sent to a file writer, and completes the navigation packs of its finished files, which it
/// holds open from the start of tracking until then.
class DvdNavigation {
 public:
  /// Answers 0 to every other identifier.
  int32_t command(uint32_t param, uint32_t id, const void* info, uint32_t size, const std::string& currentFile,
                  const SharedFile& output);
  /// The writer goes on in another file.
  void startFile(const std::string& name, const SharedFile& output);
  /// Completes the files and lets them go.
  void patchFiles(WriteFailure& failure);

 private:
  bool _tracking() const { return !_reports.files.empty(); }
  int32_t _report(uint32_t param, uint32_t id, const void* info, uint32_t size);

  DvdReports _reports;
  bool _noPatch = false;
};
