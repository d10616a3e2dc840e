#include "core/value/timer.h"

#include "core/base/detail/arithmetic.h"
#include "core/base/format.h"

namespace {

long long clockMilliseconds() {
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double OvTimer::absoluteTime() { return static_cast<double>(clockMilliseconds()) / 1000; }

double OvTimer::time() {
  static const long long origin = clockMilliseconds();
  return static_cast<double>(clockMilliseconds() - origin) / 1000;
}

char* OvTimer::strtime(char* buffer, double seconds, unsigned format) {
  const std::span<char> text(buffer, OV_TIME_TEXT_SIZE);
  const long long ms = truncateTo<long long>(seconds * 1000);
  const long long minutes = ms / 60000;
  if (format == OV_TIME_SM) {
    ovFormatInto(text, "%.3f", seconds);
  } else if (format == OV_TIME_MSM) {
    ovFormatInto(text, "%lld:%02lld.%03lld", minutes, ms / 1000 % 60, ms % 1000);
  } else if (format == OV_TIME_HMSM) {
    ovFormatInto(text, "%lld:%02lld:%02lld.%03lld", minutes / 60, minutes % 60, ms / 1000 % 60, ms % 1000);
  }
  return buffer;
}

std::string OvTimer::strtime(double seconds, unsigned format) {
  char text[OV_TIME_TEXT_SIZE] = "";
  return strtime(text, seconds, format);
}
