#pragma once

#include <memory>

#include "core/base/export.h"
#include "core/value/any_vector.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"
#include "core/value/media_time.h"
#include "core/value/ptr_list.h"

// The forms of subtitle files.

inline constexpr int OV_SUBTITLES_SRT = 1;
inline constexpr int OV_SUBTITLES_SUB = 2;  ///< Lines of the form {start frame}{end frame}text.

// The bits of a field mask, which leaves a character in one field of an interlaced picture.

inline constexpr int OV_TEXT_ODD_ROWS_ONLY = 1;
inline constexpr int OV_TEXT_EVEN_ROWS_ONLY = 2;

class CueIndex;

/// A text with the time in which it is shown.
struct OV_API OvSubtitle {
  static constexpr char OV_ROW_SEPARATOR = '|';

  Any text;  ///< A String: UTF-8, or the bytes of a file without a byte-order mark.
  int rows = 0;
  OvPoint position{-1, -1};  ///< Of the first row. Outside the frame, the rows are centred near its bottom.
  MediaTime start;
  MediaTime end;         ///< Inclusive.
  AnyVector fieldMasks;  ///< An Int32 for each of the first characters of a row.
};

/// The subtitles of SRT and SUB files, in file order. It owns them and copies deeply.
class OV_API OvSubtitles : protected TPtrList<OvSubtitle> {
 public:
  OvSubtitles();
  OvSubtitles(const OvSubtitles& other);
  OvSubtitles& operator=(const OvSubtitles& other);
  ~OvSubtitles() override;

  int nrSubtitles() const { return size(); }
  /// An index out of range raises an assertion.
  OvSubtitle& at(int index);
  const OvSubtitle& at(int index) const { return *TPtrList::at(index); }
  /// The form of the file parsed last; 0 before the first.
  int format() const { return _format; }
  const OvFramerate& rate() const { return _rate; }

  /// Appends the subtitles of an .srt or .sub file, whose frame numbers count at `rate`. OV_ERR_FAILED when it gives
  /// none; and also, with all the others appended, when a SUB entry is damaged.
  int parseFile(const Any& file, const OvFramerate& rate);
  /// Prints the lines on the standard output too. After OV_ERR_FAILED an existing file is as it was.
  int saveToFile(Any file, int format) const;

  /// The subtitle shown at a time in OV_TIMESCALE, or null. It is quickest for ascending times, and of subtitles
  /// that overlap it prefers the one found last. It indexes the times when it first needs to, and anew after a change
  /// through the other members or through the pointer that it gave last; a change through an earlier pointer counts
  /// from the next of those on.
  OvSubtitle* find(const MediaTime& time);
  /// Keeps the frame numbers, and so changes the times.
  void changeFramerate(const OvFramerate& rate);

 private:
  void _append(const OvSubtitle& subtitle);
  void _deleteAll();
  bool _isShown(int index, const MediaTime& time) const;
  int _search(const MediaTime& time);

  int _format = 0;
  OvFramerate _rate;
  int _lastFound = 0;
  std::unique_ptr<CueIndex> _index;  // Null until a search needs it, and after every change.
};
