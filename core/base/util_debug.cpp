// The members of OvUtil that dump values to the debug log.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <string>

#include "core/base/dbg_log.h"
#include "core/base/format.h"
#include "core/base/util.h"
#include "core/value/any_dict.h"
#include "core/value/bitrate.h"
#include "core/value/framerate.h"
#include "core/value/geometry.h"
#include "core/value/media_time.h"

namespace {

constexpr int kMaxLineLength = 1023;
constexpr int kElementWidth = 32;

// A container gives no text, since its contents follow on lines of their own. Types without a case
// end as "= (value)".
std::string describe(const Any& value) {
  switch (value.type()) {
    case Any::Type::Invalid:
      return "= n/a";
    case Any::Type::Int32:
    case Any::Type::Int64:
      return ovFormat("= %lld", value.toInt64());
    case Any::Type::Float:
      return ovFormat("= %f", value.asDouble());
    case Any::Type::String:
    case Any::Type::WString:
      return value.utf8();
    case Any::Type::Dict:
    case Any::Type::Vector:
      return {};
    case Any::Type::Generic:
      // Prints the address, not what the block holds.
      return ovFormat("= 0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(value.asGeneric()));
    case Any::Type::Framerate:
      return "= " + value.asFramerate().desc(/*withDf=*/true, /*withPulldown=*/true).utf8();
    case Any::Type::Point:
      return ovFormat("= (%d, %d)", value.asPoint().x(), value.asPoint().y());
    case Any::Type::Bitrate:
      return "= " + value.asBitrate().desc().utf8();
    case Any::Type::Pair:
      return ovFormat("= (%d, %d)", value.asPair().first, value.asPair().second);
    case Any::Type::MediaTime:
      return ovFormat("= %fs", value.asMediaTime().seconds());
    default:
      return "= (value)";
  }
}

// Each entry goes back through debugOutAny, which calls these two helpers again for a nested
// container; the recursion ends at values that hold nothing further.
void dumpEntries(const AnyDict& dict, int width, int indent, int noRecurse) {
  for (const auto& [key, value] : dict) OvUtil::debugOutAny(key.c_str(), value, width, indent, noRecurse);
}

void dumpElements(const AnyVector& vector, int width, int indent, int noRecurse) {
  for (int i = 0; i < vector.size(); ++i) {
    OvUtil::debugOutAny(ovFormat("%d.", i).c_str(), vector[i], width, indent, noRecurse);
  }
}

}  // namespace

void OvUtil::debugOutAny(const char* label, const Any& value, int width, int indent, int noRecurse) {
  // A negative indent would turn into left alignment in "%*s", and a huge one would overflow when
  // doubled.
  indent = std::clamp(indent, 0, kMaxLineLength);
  // The empty text padded to 2 * indent makes the blanks: indent 3 gives six.
  const std::string head = ovFormat("%*s%s [%s] ", 2 * indent, "", label, Any::typeName(value.type()));
  char line[kMaxLineLength + 1];
  // Pads the head so that values line up in a column; a head longer than `width` pushes its value
  // to the right.
  ovFormatInto(line, "%-*s%s", std::clamp(width, 0, kMaxLineLength), head.c_str(), describe(value).c_str());
  ov_dbg()->logs(OV_LOG_DEBUG, line);

  // The value's own line is already out. A call from debugOutDict or debugOutVector with this flag
  // therefore still lists the direct entries, without what they hold.
  if (noRecurse) return;
  if (value.isDict()) dumpEntries(value.asDict(), width, indent + 1, noRecurse);
  if (value.isVector()) dumpElements(value.asVector(), width, indent + 1, noRecurse);
}

void OvUtil::debugOutDict(const AnyDict& dict, int indent, int noRecurse) {
  dumpEntries(dict, kElementWidth, indent, noRecurse);
}

void OvUtil::debugOutVector(const AnyVector& vector, int indent, int noRecurse) {
  dumpElements(vector, kElementWidth, indent, noRecurse);
}
