// The members of OvUtil for times, numbers, names and lists.

#include "core/base/util.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "core/arch/cpu.h"
#include "core/arch/detail/system.h"
#include "core/arch/platform.h"
#include "core/arch/thread.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/format.h"
#include "core/base/num.h"
#include "core/base/status.h"
#include "core/value/any_dict.h"
#include "core/value/framerate.h"

namespace {

// The two limits named End are exclusive in the tests below: 0x10000C7 is the last legacy number
// that passes, and 0x2FFFFFE the last current one.
constexpr int kFirstLegacyProfile = 0x1000001;
constexpr int kLegacyProfilesEnd = 0x10000C8;
constexpr int kFirstProfile = 0x2000000;
constexpr int kProfilesEnd = 0x2FFFFFF;

// Only minutes and seconds wrap at 60, so long times grow in the hours: 3725 gives 1, 2, 5.
// Division truncates towards zero, so a negative time yields parts that are negative or 0.
void splitSeconds(int seconds, int& h, int& m, int& s) {
  h = seconds / 3600;
  m = seconds / 60 % 60;
  s = seconds % 60;
}

}  // namespace

// Negative times are not clamped here: -1500 gives 0, 0, -1 and -500.
void OvUtil::msec2hmsmsec(int milliseconds, int& h, int& m, int& s, int& ms) {
  splitSeconds(milliseconds / 1000, h, m, s);
  ms = milliseconds % 1000;
}

void OvUtil::sec2hms(int seconds, int& h, int& m, int& s) { splitSeconds(std::max(seconds, 0), h, m, s); }

void OvUtil::printPos(int frame, float fps, char* buffer) {
  constexpr size_t kBufferSize = 32;
  const float seconds = fps == 0 ? 0 : float(frame) / fps;
  // Rounding to whole milliseconds comes before the split so that a carry reaches all parts:
  // 59.9996 s becomes 60000 ms and prints as 0:01:00:000.
  const long long milliseconds = roundTo<long long>(seconds * 1000.0);
  int h, m, s;
  splitSeconds(saturateTo<int>(milliseconds / 1000), h, m, s);
  ovFormatInto({buffer, kBufferSize}, "%d:%2.2d:%2.2d:%3.3d", h, m, s, int(milliseconds % 1000));
}

// NaN fails both comparisons and comes back unchanged.
float OvUtil::clip(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

bool OvUtil::equ(double a, double b, double eps) { return OvNum::equ(a, b, eps); }

int OvUtil::ratio(double value, int& num, int& den, int maxDen, double eps) {
  return OvNum::ratio(value, num, den, maxDen, eps);
}

// The long long constants widen the sums and the product, which could overflow an int. Sides round
// up: 1920x1080 gives 120 * 68 = 8160.
int OvUtil::macroblocks(int width, int height) { return saturateTo<int>((width + 15LL) / 16 * ((height + 15LL) / 16)); }

long long OvUtil::samplesForFrames(int frames, const OvFramerate& rate, int sampleRate) {
  // Multiplies before the one division, starting in 128 bits, so nothing is rounded on the way:
  // 100 frames at 30000/1001 and 48000 Hz give 100 * 1001 * 48000 / 30000 = 160160.
  return mulDiv(Int128{frames} * rate.rate().den, sampleRate, rate.rate().num);
}

long long OvUtil::pts2FrameNr(long long pts, double fps, bool) {
  constexpr long long kTicksPerSecond = 27'000'000;
  constexpr int kMaxDenominator = 10000;
  OvRatio rate;
  if (rate.fromDouble(fps, kMaxDenominator) != OV_OK) return 0;
  // The time stamp is scaled by the rate as a fraction: at 25 fps, 2700000 * 25 / 27000000 is 2.5,
  // which lies in frame 2.
  return mulDiv(pts, rate.num, rate.den * kTicksPerSecond);
}

int OvUtil::findClosestDouble(const AnyVector& values, double value, double* closest) {
  const int index = values.nearest(value);
  if (index >= 0 && closest) *closest = values[index].toDouble();
  return index;
}

unsigned OvUtil::processId() { return currentProcessId(); }

void OvUtil::sleep(int ms) { ov_arch_sleep(ms); }

bool OvUtil::isProfile1(int profile) { return profile >= kFirstLegacyProfile && profile < kLegacyProfilesEnd; }

bool OvUtil::isProfile2(int profile) { return profile >= kFirstProfile && profile < kProfilesEnd; }

// Also accepts the numbers in the gap between the two ranges, such as 0x1800000, which neither
// test above does.
bool OvUtil::isExProfile(int profile) { return profile >= kFirstLegacyProfile && profile < kProfilesEnd; }

bool OvUtil::isMpeg2Profile(int profile) {
  constexpr struct { int first, last; } kMpeg2Profiles[] = {{0x100000A, 0x100001D}, {0x2140003, 0x2140004}};
  return std::ranges::any_of(kMpeg2Profiles,
                             [&](auto range) { return profile >= range.first && profile <= range.last; });
}

const char* OvUtil::cqtQualityStr(int quality, int list) {
  constexpr int kLowestQuality = 2;
  static constexpr const char* kNames[][5] = {{"Lowest", "Low", "Medium", "High", "Highest"},
                                              {"Low", "Medium", "Good", "Better", "Best"}};
  // Must come first, as the next check indexes kNames with `list`. Quality 4 in list 1 then reads
  // index 2, "Good".
  OV_ASSERT(list >= 0 && list < std::ssize(kNames));
  OV_ASSERT(quality >= kLowestQuality && quality - kLowestQuality < std::ssize(kNames[list]));
  return kNames[list][quality - kLowestQuality];
}

Any OvUtil::libraryPath() { return core_library_path(); }

Any OvUtil::cpuDescription() {
  constexpr struct {
    uint32_t flag;
    const char* name;
  } kFeatures[] = {{OV_CPU_TSC, "TSC"},        {OV_CPU_MMX, "MMX"},           {OV_CPU_MMXEXT, "MMXEXT"},
                   {OV_CPU_CMOV, "CMOV"},      {OV_CPU_3DNOWEXT, "3DNOWEXT"}, {OV_CPU_SSEFP, "SSEFP"},
                   {OV_CPU_SSE2, "SSE2"},      {OV_CPU_SSE3, "SSE3"},         {OV_CPU_HT, "HT"},
                   {OV_CPU_P6_MTRR, "P6_MTRR"}};

  AnyVector names;
  for (const auto& [flag, name] : kFeatures) {
    if (ov_arch_cpu_features() & flag) names.append(name);
  }
  return ovFormat("Processors: %d Features: %s", ov_arch_cpu_count(), names.join(", ").asString(""));
}

Any OvUtil::tempDir() { return OvFile::tempDir(); }

Any OvUtil::getExt(const Any& path, bool lower) { return OvFile::getExt(path, lower); }

Any OvUtil::getPath(const Any& path) { return OvFile::getPath(path); }

Any OvUtil::getBasename(const Any& path) { return OvFile::getBasename(path); }

void OvUtil::winFname(const Any& in, Any& out) { OvFile::winFname(in, out); }

bool OvUtil::isAbsolutePath(const Any& path) { return ov_arch_is_absolute_path(path); }

Any OvUtil::makeMetaName(const Any& folder) {
  // The mask clears the sign bit, so %d prints no minus. Only a path is made here, not the file.
  return ovFormat("%s%sov_metadata_%d_%u_%lld", folder.utf8().c_str(), path_separator(), int(systemRandom() & INT_MAX),
                  processId(), static_cast<long long>(std::time(nullptr)));
}

AnyDict OvUtil::channelDesc(int channels, bool names) {
  std::string name = ovFormat("%d channels", channels);
  if (channels == 1) name = names ? "mono" : "1 channel";
  if (channels == 2 && names) name = "stereo";
  return AnyDict("value", channels, "name", name);
}

void OvUtil::getSortedEffects(const AnyVector& effects, AnyVector& front, AnyVector& back, bool onlyActive) {
  const auto positionOf = [](const AnyDict& effect) { return effect.getInt32("_position"); };
  std::vector<AnyDict> sorted;
  for (const Any& effect : effects) {
    if (effect.isDict() && (!onlyActive || effect.asDict()["_on"])) sorted.push_back(effect.asDict());
  }
  // Stable, so effects with equal positions keep their input order; splitting afterwards leaves
  // both lists sorted.
  std::ranges::stable_sort(sorted, {}, positionOf);

  // The outputs are emptied only once the chosen effects have been copied to `sorted`, so
  // `effects` may be one of them.
  front.clear();
  back.clear();
  for (AnyDict& effect : sorted) {
    // Stores the position in the form that the sort read. This and the "_front" lookup must
    // precede the move, after which `effect` can no longer be read.
    effect.set("_position", positionOf(effect));
    AnyVector& list = effect["_front"] ? front : back;
    list.append(std::move(effect));
  }
}
