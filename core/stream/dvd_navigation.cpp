#include "core/stream/detail/dvd_navigation.h"

#include <new>

#include "core/base/detail/output_file.h"
#include "core/stream/auxinfo.h"
#include "core/stream/detail/nav_pack.h"
#include "core/stream/detail/slots.h"
#include "core/stream/detail/write_failure.h"
#include "core/value/any.h"

namespace {

constexpr size_t kMaxPacks = 50400;
constexpr size_t kMaxCells = 999;
constexpr size_t kMaxAudioLists = 8;
constexpr size_t kMaxSubpictureLists = 32;

int32_t addList(DvdReports::SyncLists& lists, size_t maxLists) {
  if (lists.size() >= maxLists) return OV_ERR_FAILED;
  lists.emplace_back();
  return int32_t(lists.size()) - 1;
}

void addValue(DvdReports::SyncLists& lists, const void* info, uint32_t size) {
  const auto sync = readInfo<OvAuxSyncValue>(info, size);
  if (!sync || sync->list < 0 || size_t(sync->list) >= lists.size()) return;
  if (lists[sync->list].size() < kMaxPacks) lists[sync->list].push_back(sync->value);
}

// Through the descriptor that wrote the file, so that it was never free for another writer.
bool patchFile(const DvdReports& reports, const DvdReports::File& file) try {
  if (file.packCount == 0) return true;
  const NavPackFiller filler(reports, file);
  OutputFile& output = *file.output;
  for (int pack = file.firstPack; pack < file.firstPack + file.packCount; ++pack) {
    uint8_t bytes[kSectorBytes];
    const int64_t position = int64_t(reports.packs[pack].sector) * kSectorBytes;
    if (!output.readAt(position, bytes, sizeof bytes)) return false;
    filler.fill(pack, bytes);
    if (!output.writeAt(position, bytes, sizeof bytes)) return false;
  }
  return output.flush();
} catch (const std::bad_alloc&) {
  return false;
}

}  // namespace

int32_t DvdNavigation::command(uint32_t param, uint32_t id, const void* info, uint32_t size,
                               const std::string& currentFile, const SharedFile& output) {
  if (id == DVD_NAV_NO_PATCH) _noPatch = true;
  if (id == DVD_NAV_START && !_tracking()) _reports.files.push_back({currentFile, output});
  return _tracking() ? _report(param, id, info, size) : OV_OK;
}

int32_t DvdNavigation::_report(uint32_t param, uint32_t id, const void* info, uint32_t size) {
  switch (id) {
    case DVD_NAV_PACK:
      if (const auto pack = readInfo<OvAuxNavPack>(info, size); pack && _reports.packs.size() < kMaxPacks) {
        _reports.packs.push_back(*pack);
        ++_reports.files.back().packCount;
      }
      break;
    case DVD_VOB_END_PTM:
      if (const auto time = readInfo<uint32_t>(info, size)) _reports.files.back().endTime = *time;
      break;
    case DVD_MENU_HLI:
      _reports.menu = true;
      break;
    case DVD_CELL_START:
      if (_reports.cellStarts.size() < kMaxCells) _reports.cellStarts.push_back(int(_reports.packs.size()));
      break;
    case DVD_ASYNC_NEW:
      return addList(_reports.audioSync, kMaxAudioLists);
    case DVD_ASYNC_VALUE:
      addValue(_reports.audioSync, info, size);
      break;
    case DVD_SPSYNC_NEW:
      return addList(_reports.subpictureSync, kMaxSubpictureLists);
    case DVD_SPSYNC_VALUE:
      addValue(_reports.subpictureSync, info, size);
      break;
    case DVD_ASYNC_LIMIT:
      _reports.audioLimit = param;
      break;
  }
  return OV_OK;
}

void DvdNavigation::startFile(const std::string& name, const SharedFile& output) {
  if (_tracking()) _reports.files.push_back({name, output, int(_reports.packs.size())});
}

void DvdNavigation::patchFiles(WriteFailure& failure) {
  for (DvdReports::File& file : _reports.files) {
    const bool patched = _noPatch || patchFile(_reports, file);
    if (!letGo(file.output) || !patched) failure.report("patch the navigation packs of", file.name);
  }
}
