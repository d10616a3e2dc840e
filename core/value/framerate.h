#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/ratio.h"

// Field orders.

inline constexpr int OV_PROGRESSIVE = 0;
inline constexpr int OV_TOP_FIELD_FIRST = 1;
inline constexpr int OV_BOTTOM_FIELD_FIRST = 2;

// Pulldown codes. The three kinds of telecine show five frames for every four.

inline constexpr int OV_PULLDOWN_NONE = 0;
inline constexpr int OV_PULLDOWN_TELECINE_1 = 1;
inline constexpr int OV_PULLDOWN_TELECINE_2 = 2;
inline constexpr int OV_PULLDOWN_ADVANCED = 3;  ///< Telecine in the cadence 2:3:3:2.
inline constexpr int OV_PULLDOWN_DOUBLE = 4;    ///< Every progressive frame is shown twice.

/// A video frame rate: a reduced fraction with field order, drop-frame flag and pulldown.
/// It always counts frames, so 59.94i is 30000/1001 with a field order.
class OV_API OvFramerate {
 public:
  /// 24p.
  constexpr OvFramerate() = default;
  /// A fraction is written OvFramerate(OvRatio(30000, 1001)): a second argument is the field order.
  explicit OvFramerate(const OvRatio& rate, int interlaced = OV_PROGRESSIVE, bool df = false,
                       int pulldown = OV_PULLDOWN_NONE);
  /// 23.976, 29.97 and 59.94 become the exact NTSC rates.
  explicit OvFramerate(double rate, int interlaced = OV_PROGRESSIVE, bool df = false, int pulldown = OV_PULLDOWN_NONE);

  void setAll(const OvRatio& rate, int interlaced, bool df, int pulldown);
  void setAll(double rate, int interlaced, bool df, int pulldown);

  OvRatio rate() const { return _rate; }
  void setRate(const OvRatio& rate);
  void setRate(double rate);
  /// The rate after pulldown.
  OvRatio displayRate() const;
  /// Whether timecodes at this rate drop frame numbers.
  bool df() const { return _df; }
  void setDf(bool df) { _df = df; }
  int pulldown() const { return _pulldown; }
  void setPulldown(int pulldown) { _pulldown = pulldown; }
  /// The field order.
  int interlaced() const { return _interlaced; }
  void setInterlaced(int interlaced) { _interlaced = interlaced; }
  bool isTopFirst() const { return _interlaced == OV_TOP_FIELD_FIRST; }
  /// Swaps the field order; a progressive rate stays so.
  void reverseDominance();

  /// The rates within OV_RATE_TOLERANCE, all else exactly.
  bool operator==(const OvFramerate& other) const;

  // The standard rates, without drop-frame or pulldown. 23, 29 and 59 are the NTSC rates; the interlaced ones are
  // named for their field rate and have the top field first.

  static const OvFramerate& f23p();
  static const OvFramerate& f24p();
  static const OvFramerate& f25p();
  static const OvFramerate& f29p();
  static const OvFramerate& f30p();
  static const OvFramerate& f50p();
  static const OvFramerate& f59p();
  static const OvFramerate& f60p();
  static const OvFramerate& f50i();
  static const OvFramerate& f59i();
  static const OvFramerate& f60i();

  void set23p() { *this = f23p(); }
  void set24p() { *this = f24p(); }
  void set25p() { *this = f25p(); }
  void set29p() { *this = f29p(); }
  void set30p() { *this = f30p(); }
  void set50p() { *this = f50p(); }
  void set59p() { *this = f59p(); }
  void set60p() { *this = f60p(); }
  void set50i() { *this = f50i(); }
  void set59i() { *this = f59i(); }
  void set60i() { *this = f60i(); }

  // These look at the rate and at whether it is interlaced, and at nothing else.

  bool is23p() const { return _isLike(f23p()); }
  bool is24p() const { return _isLike(f24p()); }
  bool is25p() const { return _isLike(f25p()); }
  bool is29p() const { return _isLike(f29p()); }
  bool is30p() const { return _isLike(f30p()); }
  bool is50p() const { return _isLike(f50p()); }
  bool is59p() const { return _isLike(f59p()); }
  bool is60p() const { return _isLike(f60p()); }
  bool is50i() const { return _isLike(f50i()); }
  bool is59i() const { return _isLike(f59i()); }
  bool is60i() const { return _isLike(f60i()); }
  /// 12.5, 25 or 50 frames a second, in any field order.
  bool isPAL() const;

  /// A String for users, such as "59.94i DF" or "23.98p -> 59.94i PD".
  Any desc(bool withDf, bool withPulldown) const;
  /// The index of the first matching Framerate value, or -1. Unless `exact`, both field orders match each other, and
  /// so do all pulldowns but the advanced one. `checkDf` compares the drop-frame flag of the NTSC rates.
  int findInVector(const AnyVector& list, bool exact, bool checkDf) const;

 private:
  bool _isLike(const OvFramerate& other) const;

  OvRatio _rate;
  bool _df = false;
  int _pulldown = OV_PULLDOWN_NONE;
  int _interlaced = OV_PROGRESSIVE;
};
