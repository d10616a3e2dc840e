/*
 * Holds a frame rate as a reduced fraction with its interlacing, pulldown and df flag, and
 * compares, describes and looks up such rates. Constructors and setAll() pass through setRate(),
 * which reduces the fraction. The stored rate counts frames, so desc() doubles it for interlaced
 * video, and displayRate() works out the effect of a pulldown on a copy.
 */
#include "core/value/framerate.h"

#include <cmath>

#include "core/base/detail/arithmetic.h"
#include "core/base/format.h"
#include "core/value/any_vector.h"

namespace {

// Leaves room for the denominator 1001 of rates such as 24000/1001.
constexpr int kMaxDenominator = 10000;

template <int num, int den, int fieldOrder>
const OvFramerate& standardRate() {
  // One object for each set of template arguments, made on the first call, so the returned
  // reference stays valid and can be shared.
  static const OvFramerate rate(OvRatio(num, den), fieldOrder);
  return rate;
}

// Relies on the numeric order of the constants: whatever lies between these two counts as
// telecine.
bool isTelecine(int pulldown) { return pulldown >= OV_PULLDOWN_TELECINE_1 && pulldown <= OV_PULLDOWN_ADVANCED; }

// Tells apart three groups: no pulldown, the advanced one, and all the others, which count as
// similar to each other.
bool isSimilarPulldown(int a, int b) {
  return (a == OV_PULLDOWN_NONE) == (b == OV_PULLDOWN_NONE) &&
         (a == OV_PULLDOWN_ADVANCED) == (b == OV_PULLDOWN_ADVANCED);
}

bool isWhole(double value) { return ovSameRate(value, std::trunc(value)); }

/// With as few decimals as tell the rate from its neighbours.
std::string rateText(double rate) {
  if (isWhole(rate)) return ovFormat("%lld", truncateTo<long long>(rate));
  if (isWhole(rate * 10)) return ovFormat(rate < 10 ? "%3.1f" : "%4.1f", rate);
  // Two decimals would round this to 4.00 and the next to 5.00, which would read like the whole
  // rates.
  if (ovSameRate(rate, OvRatio(4000, 1001))) return "3.996";
  if (ovSameRate(rate, OvRatio(5000, 1001))) return "4.995";
  return ovFormat("%5.2f", rate);
}

}  // namespace

OvFramerate::OvFramerate(const OvRatio& rate, int interlaced, bool df, int pulldown)
    : _df(df), _pulldown(pulldown), _interlaced(interlaced) {
  setRate(rate);
}

OvFramerate::OvFramerate(double rate, int interlaced, bool df, int pulldown)
    : _df(df), _pulldown(pulldown), _interlaced(interlaced) {
  setRate(rate);
}

void OvFramerate::setAll(const OvRatio& rate, int interlaced, bool df, int pulldown) {
  *this = OvFramerate(rate, interlaced, df, pulldown);
}

void OvFramerate::setAll(double rate, int interlaced, bool df, int pulldown) {
  *this = OvFramerate(rate, interlaced, df, pulldown);
}

void OvFramerate::setRate(const OvRatio& rate) {
  _rate = rate;
  _rate.reduce();
}

void OvFramerate::setRate(double rate) {
  _rate.fromDouble(rate, kMaxDenominator);
  _rate.reduce();
}

OvRatio OvFramerate::displayRate() const {
  OvRatio shown = _rate;
  if (isTelecine(_pulldown)) {
    // Multiplied as long long, so that a large numerator cannot overflow before the division.
    // 24000/1001 becomes 30000/1001.
    shown.num = saturateTo<int>(shown.num * 5LL / 4);
  } else if (_pulldown == OV_PULLDOWN_DOUBLE) {
    shown.num = saturateTo<int>(shown.num * 2LL);
    // Doubling can bring in a common factor: 25/2 becomes 50/2, then 25/1.
    shown.reduce();
  }
  return shown;
}

void OvFramerate::reverseDominance() {
  // Progressive video has no field order and stays as it is.
  if (_interlaced != OV_PROGRESSIVE) _interlaced = isTopFirst() ? OV_BOTTOM_FIELD_FIRST : OV_TOP_FIELD_FIRST;
}

bool OvFramerate::operator==(const OvFramerate& other) const {
  return ovSameRate(_rate, other._rate) && _df == other._df && _pulldown == other._pulldown &&
         _interlaced == other._interlaced;
}

const OvFramerate& OvFramerate::f23p() { return standardRate<24000, 1001, OV_PROGRESSIVE>(); }
const OvFramerate& OvFramerate::f24p() { return standardRate<24, 1, OV_PROGRESSIVE>(); }
const OvFramerate& OvFramerate::f25p() { return standardRate<25, 1, OV_PROGRESSIVE>(); }
const OvFramerate& OvFramerate::f29p() { return standardRate<30000, 1001, OV_PROGRESSIVE>(); }
const OvFramerate& OvFramerate::f30p() { return standardRate<30, 1, OV_PROGRESSIVE>(); }
const OvFramerate& OvFramerate::f50p() { return standardRate<50, 1, OV_PROGRESSIVE>(); }
const OvFramerate& OvFramerate::f59p() { return standardRate<60000, 1001, OV_PROGRESSIVE>(); }
const OvFramerate& OvFramerate::f60p() { return standardRate<60, 1, OV_PROGRESSIVE>(); }
// The interlaced names count fields, but the stored rate counts frames: 50i is 25 frames per
// second.
const OvFramerate& OvFramerate::f50i() { return standardRate<25, 1, OV_TOP_FIELD_FIRST>(); }
const OvFramerate& OvFramerate::f59i() { return standardRate<30000, 1001, OV_TOP_FIELD_FIRST>(); }
const OvFramerate& OvFramerate::f60i() { return standardRate<30, 1, OV_TOP_FIELD_FIRST>(); }

bool OvFramerate::_isLike(const OvFramerate& other) const {
  // The order of the fields is left out; only interlaced against progressive counts.
  return ovSameRate(_rate, other._rate) && (_interlaced == OV_PROGRESSIVE) == (other._interlaced == OV_PROGRESSIVE);
}

// Goes by the frame rate alone, so 50i, stored as 25, counts as well as 25p and 50p.
bool OvFramerate::isPAL() const { return ovSameRate(_rate, 25) || ovSameRate(_rate, 50) || ovSameRate(_rate, 12.5); }

Any OvFramerate::desc(bool withDf, bool withPulldown) const {
  const bool progressive = _interlaced == OV_PROGRESSIVE;
  const int picturesPerFrame = progressive ? 1 : 2;
  std::string text = rateText(_rate.ratio() * picturesPerFrame) + (progressive ? "p" : "i");
  if (withDf && _df) text += " DF";
  if (!withPulldown || _pulldown == OV_PULLDOWN_NONE) return text;

  const double shown = displayRate().ratio() * picturesPerFrame;
  text += " -> ";
  // Telecined frames are shown as two fields each. 24000/1001 progressive has a display rate of
  // 29.97 and reads "23.98p -> 59.94i PD".
  if (isTelecine(_pulldown)) text += rateText(shown * 2) + "i PD";
  if (_pulldown == OV_PULLDOWN_ADVANCED) text += "(A)";
  // 24p with this pulldown reads "24p -> 48p PD".
  if (_pulldown == OV_PULLDOWN_DOUBLE) text += rateText(shown) + "p PD";
  return text;
}

int OvFramerate::findInVector(const AnyVector& list, bool exact, bool checkDf) const {
  // The df flag is compared only at these rates; at any other a difference in it is ignored, even
  // when checkDf is set.
  const bool dfMatters = checkDf && (is23p() || is29p() || is59i() || is59p());
  const auto matches = [&](const OvFramerate& other) {
    if (!_isLike(other) || (dfMatters && _df != other._df)) return false;
    // An exact match adds the field order and the very same pulldown; otherwise the pulldown only
    // has to be in the same group.
    if (exact) return _interlaced == other._interlaced && _pulldown == other._pulldown;
    return isSimilarPulldown(_pulldown, other._pulldown);
  };
  for (int i = 0; i < list.size(); ++i) {
    // Elements of other kinds are skipped but still counted, so the result is an index into the
    // list itself.
    if (list[i].isFramerate() && matches(list[i].asFramerate())) return i;
  }
  return -1;
}
