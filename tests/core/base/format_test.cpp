/*
 * Checks that ovFormat returns long text whole, while ovFormatInto cuts.
 */
#include "core/base/format.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, NeverCutsAString) {
  for (size_t length : {0, 252, 253, 254, 100000}) {
    const std::string text(length, 'x');
    EXPECT_EQ(ovFormat("%s%.1f", text.c_str(), 0.5), text + "0.5");
  }
}

TEST(Format, CutsToABufferAndTellsTheWholeLength) {
  char buffer[4];
  // Three digits and the terminator fill the buffer; 6 is the full length.
  EXPECT_EQ(ovFormatInto(buffer, "%d", 123456), 6u);
  EXPECT_STREQ(buffer, "123");
}

}  // namespace
