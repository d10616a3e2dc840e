#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/stream/detail/dvd_navigation.h"

inline constexpr int kSectorBytes = 2048;

/// Works out the search, synchronisation and end-time fields of one file's navigation packs.
class NavPackFiller {
 public:
  NavPackFiller(const DvdReports& reports, const DvdReports::File& file);

  /// Rewrites those fields in the bytes of pack number `pack`, and leaves all else.
  void fill(int pack, std::span<uint8_t, kSectorBytes> bytes) const;

 private:
  /// The packs that a pack may point at, both ends included.
  struct Cell {
    int first;
    int last;
  };

  Cell _cellOf(int pack) const;
  bool _anyVideo(int first, int last) const;
  uint32_t _pointer(int from, int to) const;
  void _fillForward(int pack, Cell cell, uint8_t* bytes) const;
  void _fillBackward(int pack, Cell cell, uint8_t* bytes) const;
  uint16_t _audioSync(int pack, const std::vector<int32_t>& list) const;
  uint32_t _subpictureSync(int pack, const std::vector<int32_t>& list) const;

  const DvdReports& _reports;
  const DvdReports::File& _file;
  // Sums over the packs before each one, and over all of them at the end.
  std::vector<int64_t> _startTime;
  std::vector<int> _videoBefore;
};
