/*
 * Feeds inflateBuffer a hand-made zlib stream: whole, cut short, damaged, and with too small an
 * output buffer.
 */
#include "core/base/detail/inflate.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

TEST(Inflate, NeedsAWholeStreamAndRoomForAllOfIt) {
  // "abc" as one stored block, with its Adler-32.
  std::vector<unsigned char> stream = {0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c', 0x02, 0x4D, 0x01, 0x27};
  const int size = int(stream.size());
  unsigned char out[3];
  EXPECT_EQ(inflateBuffer(stream.data(), size, out, 3), 0);
  EXPECT_THAT(out, testing::ElementsAre('a', 'b', 'c'));
  EXPECT_EQ(inflateBuffer(stream.data(), size, out, 2), -1);
  EXPECT_EQ(inflateBuffer(stream.data(), size - 1, out, 3), -1);
  // Index 8 holds the 'b', so lengths still agree and the checksum alone gives the change away.
  stream[8] = 'x';
  EXPECT_EQ(inflateBuffer(stream.data(), size, out, 3), -1);
}

}  // namespace
