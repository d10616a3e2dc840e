#pragma once

#include "core/base/export.h"
#include "core/captions/cc_byte_pair.h"
#include "core/value/any_vector.h"
#include "core/value/ptr_list.h"

// The forms of the buffers in which codecs exchange caption data.

inline constexpr int OV_CC_FORMAT_UNKNOWN = -1;
inline constexpr int OV_CC_FORMAT_GENERIC = 0;  ///< Plain cc_data.
inline constexpr int OV_CC_FORMAT_A53 = 3;      ///< ATSC A/53 user data.
inline constexpr int OV_CC_FORMAT_A72 = 5;      ///< ATSC A/72 SEI payload (ITU-T T.35).

/// The pairs that fit one buffer.
inline constexpr int OV_CC_MAX_PAIRS = 31;

/// A list of caption byte pairs, which it owns and copies deeply. Its stored form travels as a frame's subpicture.
/// Times are compared by their ticks, and are all meant to be at OV_TIMESCALE.
class OV_API OvCcData : protected TPtrList<OvCcBytePair> {
 public:
  OvCcData();
  OvCcData(const OvCcData& other);
  OvCcData& operator=(const OvCcData& other);
  ~OvCcData() override;

  int count() const { return size(); }
  using TPtrList::empty;
  using TPtrList::size;

  // These give pointers to the pairs themselves. An index out of range raises an assertion.

  using TPtrList::at;
  using TPtrList::operator[];
  using TPtrList::back;
  using TPtrList::begin;
  using TPtrList::end;
  using TPtrList::front;

  /// The process_cc_data_flag of the header; true at first.
  bool processCCDataFlag() const { return _process; }
  void setProcessCCDataFlag(bool process) { _process = process; }

  int append(const OvCcBytePair& pair);
  /// Appends `n` pairs that carry nothing.
  int appendFillers(int n, int type, bool valid, const MediaTime& time);
  /// Appends copies of the pairs of `other` at `indices`, or of all of them.
  int extend(const OvCcData& other, const AnyVector* indices = nullptr);
  /// An index out of range is ignored.
  int remove(int index);
  /// Removes the pairs at all `indices` at once; `sorted` says that they ascend.
  int remove(const AnyVector& indices, bool sorted = false);
  /// Removes the fillers at exactly that time, looking no further than the first later pair.
  int removeFillers(const MediaTime& time);
  int clear();

  /// The indices of the pairs that meet every condition that is not null: a type in the mask `types`, an index from
  /// `first` to `last`, a time from `from` to `to`, and that validity. The search ends after `maxCount` matches and,
  /// with `stopAfterTo`, at the first pair later than `to`.
  AnyVector find(const int* types = nullptr, const int* first = nullptr, const int* last = nullptr,
                 const MediaTime* from = nullptr, const MediaTime* to = nullptr, const bool* valid = nullptr,
                 bool stopAfterTo = false, const int* maxCount = nullptr) const;
  /// Replaces `out` by the pairs at `indices`, which stay this list's.
  int select(const AnyVector& indices, TPtrList<OvCcBytePair>& out) const;

  /// Sets the time of the pairs `first` to `last`, where -1 is the last of all. An impossible `first` counts as 0.
  int setTime(const MediaTime& time, int first = 0, int last = -1);
  int shiftTimes(const MediaTime& offset);
  /// -1 tick for an empty list. With `sorted` only the pair at that end of the list is looked at.
  MediaTime minTime(bool sorted = false) const;
  MediaTime maxTime(bool sorted = false) const;
  bool isSorted() const;

  /// Sets "name" to "cc_data", "process" and "data".
  int store(AnyDict& state) const;
  /// OV_ERR_FAILED, with the list empty, for anything that `store` did not write.
  int restore(const AnyDict& state);
  /// A String for the debug log, with timecodes at `rate`, or at 29.97 without one.
  Any dbgDump(const OvFramerate* rate = nullptr) const;

  /// The bytes that toBuffer writes.
  int byteSize(int fmt) const;
  /// An unknown format counts as the generic one. OV_ERR_STATE for more than OV_CC_MAX_PAIRS.
  int toBuffer(unsigned char* buf, int fmt) const;
  /// Replaces the pairs by those of the buffer, all at `time`, or at 0. OV_ERR_STATE for an unknown format, and, with
  /// the list empty, for a damaged buffer.
  int fromBuffer(int fmt, int length, const unsigned char* buf, const MediaTime* time = nullptr);
  /// The generic format has no signature, so it gives OV_CC_FORMAT_UNKNOWN too.
  static int detectBufferFmt(int length, const unsigned char* buf);

  /// Appends the pairs of an SCC file, all of that type; those of a line share its time. With `guessRate`, `rate`
  /// receives the NTSC rate that the frame numbers suggest. Timecodes drop frame numbers as `dropFrame` says or,
  /// without it, when the rate does, and at 29.97 and 59.94 when they hold a ';'. OV_ERR_SYNTAX for a missing or
  /// foreign file.
  int readScc(const Any& file, int type, bool guessRate, OvFramerate& rate, const bool* dropFrame = nullptr);
  /// Writes one line for each run of pairs with one time; more than 1000 in a run raise an assertion. Types and
  /// validity are lost. OV_ERR_INVALID_VALUE, with nothing written, for a time before 0 or from 24 hours of
  /// timecode on, which the timecodes cannot tell. After any failure an existing file is as it was.
  int writeScc(const Any& file, const OvFramerate& rate) const;

 protected:
  int _toBufferGeneric(unsigned char* buf) const;
  int _toBufferA53(unsigned char* buf) const { return toBuffer(buf, OV_CC_FORMAT_A53); }
  int _toBufferA72(unsigned char* buf) const { return toBuffer(buf, OV_CC_FORMAT_A72); }
  int _fromBufferGeneric(int length, const unsigned char* buf, const MediaTime* time);

 private:
  bool _process = true;
};
