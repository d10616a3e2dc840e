/*
 * Checks how a frame lays out its planes, who owns the pixels, and what travels with a copy.
 * Tables pin down strides, plane sizes and component positions per format, and later tests rely on
 * that layout when they compute addresses by hand. Further tests follow a frame through lending,
 * copying, flipping and relabelling, and check that metadata is read by its stored type and
 * without a copy. The last ones cover the chain that links views and the queue that passes frames
 * between an empty and a full list.
 */
#include "core/media/frame.h"

#include <gmock/gmock.h>

#include <climits>
#include <vector>

#include "core/base/status.h"
#include "core/media/frame_queue.h"
#include "core/media/user_data.h"
#include "tests/core/media/each_format.h"
#include "tests/support/allocations.h"
#include "tests/support/assertions.h"
#include "tests/support/frames.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

TEST(Frame, EveryFormatHasItsLayout) {
  // At 49 x 7 pixels. The kinds: isRGB, is420, is422.
  const struct {
    const char* name;
    // A chromaStride of 0 marks a format with one plane, and bits of 0 one for which
    // bitsPerPixel() asserts. BGR3 rows are padded to a multiple of four, 49 * 3 = 147 to 148,
    // while I420 rows stay at 49. A 4:2:0 chroma plane takes stride * height / 2 bytes: 24 * 7 / 2
    // = 84, more than its three whole rows of 24 need.
    int pixelBytes, stride, chromaStride, chromaBytes, bits, depth;
    char kind;
  } cases[] = {
      {"YUYV", 2, 98, 0, 0, 16, 8, '2'},     {"YUY2", 2, 98, 0, 0, 16, 8, '2'},   {"UYVY", 2, 98, 0, 0, 16, 8, '2'},
      {"R565", 2, 98, 0, 0, 0, 8, '-'},      {"R555", 2, 98, 0, 0, 0, 8, '-'},    {"BGR3", 3, 148, 0, 0, 24, 8, 'R'},
      {"BGR4", 4, 196, 0, 0, 32, 8, 'R'},    {"BGRA", 4, 196, 0, 0, 32, 8, 'R'},  {"ARGB", 4, 196, 0, 0, 32, 8, 'R'},
      {"R32C", 4, 196, 0, 0, 32, 8, '-'},    {"Y216", 4, 196, 0, 0, 32, 16, '2'}, {"b64a", 8, 392, 0, 0, 64, 16, 'R'},
      {"GRAY", 1, 52, 0, 0, 8, 8, '-'},      {"XYZ\f", 6, 296, 0, 0, 48, 8, '-'}, {"v210", -1, 256, 0, 0, 32, 10, '-'},
      {"I420", 1, 49, 24, 84, 12, 8, '0'},   {"YV12", 1, 49, 24, 84, 12, 8, '0'}, {"I422", 1, 49, 24, 168, 16, 8, '2'},
      {"W016", 2, 98, 49, 171, 24, 16, '0'},
  };
  ASSERT_EQ(ovPixelFormats().size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t fourcc = ovFourCCFromText(c.name);
    OvFrame frame;
    ASSERT_EQ(frame.init(fourcc, 49, 7), OV_OK);
    EXPECT_STREQ(frame.str_four_cc(), c.name);
    EXPECT_EQ(frame.planes(), c.chromaStride ? 3 : 1);
    EXPECT_EQ(frame.bytes(0), c.pixelBytes);
    EXPECT_EQ(frame.total_bytes(), 7 * c.stride + 2 * c.chromaBytes);

    const frame_tt& record = *frame.getFrame_tt();
    uint8_t* second = c.chromaStride ? frame.plane(0) + 7 * c.stride : nullptr;
    EXPECT_THAT(record.stride, ElementsAre(c.stride, c.chromaStride, c.chromaStride, 0));
    // With one plane, `second` is null and chromaBytes is 0, so the sum is null as well.
    EXPECT_THAT(record.plane, ElementsAre(frame.plane(0), second, second + c.chromaBytes, nullptr));
    EXPECT_EQ(frame.plane_bytes(2), c.chromaBytes);

    EXPECT_EQ(std::tuple(frame.isRGB(), frame.is420(), frame.is422()),
              std::tuple(c.kind == 'R', c.kind == '0', c.kind == '2'));
    EXPECT_EQ(OvFrame::bitDepth(fourcc), c.depth);
    if (c.bits) {
      EXPECT_EQ(OvFrame::bitsPerPixel(fourcc), c.bits);
    } else {
      EXPECT_ASSERTION(OvFrame::bitsPerPixel(fourcc));
    }
  }
}

TEST(Frame, ComponentsLieWhereTheFormatsDefineThem) {
  // Two by two pixels of the colour 1, 2, 3.
  const std::pair<uint32_t, std::vector<int>> cases[] = {
      {OV_FCC_YUYV, {1, 2, 1, 3}},
      {OV_FCC_YUY2, {1, 2, 1, 3}},
      {OV_FCC_UYVY, {2, 1, 3, 1}},
      {OV_FCC_Y216, {1, 0, 2, 0, 1, 0, 3, 0}},
      {OV_FCC_I420, {1, 1, 1, 1, 2, 3}},
      {OV_FCC_YV12, {1, 1, 1, 1, 3, 2}},
      {OV_FCC_I422, {1, 1, 1, 1, 2, 2, 3, 3}},
      {OV_FCC_W016, {1, 0, 1, 0, 1, 0, 1, 0, 3, 0, 2, 0}},
      {OV_FCC_BGR3, {1, 2, 3, 1, 2, 3, 0, 0}},
      {OV_FCC_BGR4, {1, 2, 3, 0, 1}},
      {OV_FCC_BGRA, {1, 2, 3, 0, 1}},
      {OV_FCC_R32C, {1, 2, 3, 0, 1}},
      {OV_FCC_ARGB, {0, 3, 2, 1, 0, 3}},
      {OV_FCC_B64A, {1, 0, 2, 0, 3, 0, 0, 0, 1}},
      {OV_FCC_XYZ, {1, 0, 2, 0, 3, 0, 1}},
  };
  for (const auto& [fourcc, bytes] : cases) {
    const OvFrame frame = flatFrame(fourcc, 2, 2, {1, 2, 3});
    // Compares as many bytes as the case lists. 16-bit samples appear low byte first, the two
    // zeros that end the BGR3 case pad a row of 6 bytes to 8, and YV12 and W016 store the plane of
    // component 2 before that of component 1.
    EXPECT_EQ(std::vector<int>(frame.plane(), frame.plane() + bytes.size()), bytes) << ovFourCCText(fourcc);
  }

  int at[4] = {};
  // The offsets count samples, not bytes, in the order first Y, second Y, U, V.
  blankFrame(OV_FCC_Y216, 2, 2).get422offsets(at, at + 1, at + 2, at + 3);
  EXPECT_THAT(at, ElementsAre(0, 2, 1, 3));
  blankFrame(OV_FCC_UYVY, 2, 2).get422offsets(at, at + 1, at + 2, at + 3);
  // I422 is planar and has no such offsets; the call has to leave the values from UYVY untouched.
  blankFrame(OV_FCC_I422, 2, 2).get422offsets(at, at + 1, at + 2, at + 3);
  EXPECT_THAT(at, ElementsAre(1, 3, 0, 2));
}

// A requested stride counts where it exceeds the natural one. W016 goes from 3840 to 4000, and its
// chroma planes follow with half of that. In I420 the -5 leaves 960 as it is, 1000 widens the
// third plane, and 9999 has no plane to apply to. V210 needs 1920 / 48 * 128 = 5120 bytes, so 100
// has no effect.
TEST(Frame, MinimumStridesOnlyWiden) {
  const struct {
    uint32_t fourcc;
    AnyVector least;
    std::vector<int> strides;
  } cases[] = {{OV_FCC_W016, AnyVector(4000), {4000, 2000, 2000, 0}},
               {OV_FCC_I420, AnyVector(2048, -5, 1000, 9999), {2048, 960, 1000, 0}},
               {OV_FCC_V210, AnyVector(100), {5120, 0, 0, 0}}};
  for (const auto& c : cases) {
    OvFrame frame;
    ASSERT_EQ(frame.init(c.fourcc, 1920, 2, nullptr, &c.least), OV_OK);
    EXPECT_THAT(frame.getFrame_tt()->stride, testing::ElementsAreArray(c.strides));
  }
}

TEST(Frame, ImpossibleSizesAndUnknownFormatsLeaveItWithoutALayout) {
  // 65536 * 65536 is 0 in 32-bit arithmetic, and INT_MAX leaves no room for rounding a row up, so
  // sizes must be computed in a wider type or checked first.
  for (auto [width, height] :
       {Pair(-2, 2), Pair(2, -2), Pair(65536, 65536), Pair(INT_MAX, INT_MAX), Pair(INT_MAX, 1)}) {
    // The names are captured by initialisers because before C++20 a lambda cannot capture
    // structured bindings directly.
    forEachFormat([&, width = width, height = height](const OvPixelFormat& format) {
      OvFrame frame = blankFrame(OV_FCC_GRAY, 2, 2);
      uint8_t lent;
      // The size is refused even though a buffer is lent, and the earlier 2 x 2 layout must be
      // gone afterwards.
      EXPECT_EQ(frame.init(format.fourcc, width, height, &lent), OV_ERR_NO_MEMORY);
      EXPECT_EQ(std::tuple(frame.inited(), frame.width(), frame.planes()), std::tuple(false, 0, 0));
    });
  }

  const LogCapture log;
  OvFrame frame;
  EXPECT_EQ(frame.init(OV_FCC_I420, 0, 0), OV_OK);
  EXPECT_ASSERTION(frame.init(ovFourCC("NV12"), 2, 2));
  EXPECT_TRUE(log.contains("Unknown fourCC :NV12", OV_LOG_ERROR));
  EXPECT_ASSERTION(frame.plane(0));
  EXPECT_ASSERTION(frame.str_four_cc());
}

TEST(Frame, AddressesStayInsideTheirPlane) {
  const OvFrame frame = blankFrame(OV_FCC_I420, 8, 7, 2);
  EXPECT_EQ(frame.pixelPtr(3, 2, 1), frame.plane(1) + 2 * 6 + 3);
  // With `true` the address is that of the last row and the stride is negative, so a plane can be
  // walked from bottom to top. 7 rows have 3 chroma rows of 4 + 2 bytes, and the last begins 2 * 6
  // bytes in.
  EXPECT_EQ(frame.plane(1, true), frame.plane(1) + 2 * 6);
  EXPECT_EQ(frame.stride(0, true), -10);
  EXPECT_ASSERTION(frame.pixelPtr(0, 7));
  EXPECT_ASSERTION(frame.pixelPtr(-1, 0, 1));
  EXPECT_ASSERTION(frame.pixelPtr(0, INT_MIN));
  EXPECT_ASSERTION(frame.stride(3));

  const OvFrame v210 = blankFrame(OV_FCC_V210, 24, 2);
  // In v210 six pixels share 16 bytes, and the address is that of the group: pixel 13 is in group
  // 2, at byte 32 of its row.
  EXPECT_EQ(v210.pixelPtr(13, 1), v210.plane() + 128 + 32);
}

TEST(Frame, ALentBufferIsWrittenInPlaceAndOutlivesTheFrame) {
  const OvFrame source = noiseFrame(OV_FCC_I420, 4, 2);
  // 4 x 2 pixels of I420 take 8 bytes of luma and twice 2 of chroma.
  std::string lent(12, '\0');
  OvFrame frame;
  frame.init(OV_FCC_I420, 4, 2, reinterpret_cast<uint8_t*>(lent.data()));
  // The assignment must write into the lent bytes instead of replacing the buffer, as the
  // comparison after destroy() shows.
  frame = source;
  frame.setTimestamp(7);
  frame.frameNumber = 3;
  frame.framerate.set59i();
  frame.destroy();

  EXPECT_EQ(lent, pixelBytes(source));
  // destroy() resets the frame number and the frame rate, but the timestamp survives.
  EXPECT_EQ(frame.frameNumber, OvFrame::OV_NO_FRAME_NUMBER);
  EXPECT_EQ(frame.framerate, OvFramerate::f25p());
  EXPECT_EQ(frame.getTimestamp(), 7);
}

TEST(Frame, CopiesCarryEveryRowOfEveryFormat) {
  forEachFormat([](const OvPixelFormat& format) {
    OvFrame source = noiseFrame(format.fourcc, 13, 7, 1, 5);
    source.frameNumber = 12;
    source.framerate.set50i();
    source.setTimestamp(99);
    // A link to another view must not be copied, hence the null expected below; here the frame
    // even points to itself.
    source.nextView = &source;

    const OvFrame copy(source);
    EXPECT_TRUE(samePixels(copy, source));
    EXPECT_EQ(std::tuple(copy.frameNumber, copy.getTimestamp(), copy.nextView), std::tuple(12, 99, nullptr));
    EXPECT_EQ(copy.framerate, source.framerate);

    // The target has 9 bytes of padding and the source 5, so the copy has to step through each
    // with its own stride.
    OvFrame flipped = blankFrame(format.fourcc, 13, 7, 9);
    EXPECT_EQ(flipped.copy(source, true), OV_OK);
    EXPECT_EQ(flipped.framerate.interlaced(), OV_BOTTOM_FIELD_FIRST);
    for (int plane = 0; plane < format.planes; ++plane) {
      const int rows = plane > 0 && source.is420() ? 3 : 7;
      for (int y = 0; y < rows; ++y) EXPECT_EQ(rowOf(flipped, y, plane), rowOf(source, rows - 1 - y, plane));
    }

    for (bool keepStrides : {false, true}) {
      OvFrame fromRecord;
      EXPECT_EQ(fromRecord.copyFramett(*source.getFrame_tt(), keepStrides), OV_OK);
      EXPECT_TRUE(samePixels(fromRecord, source));
      // Without keepStrides the 5 bytes of padding are dropped and the rows get their natural
      // stride.
      EXPECT_EQ(fromRecord.stride(), source.stride() - (keepStrides ? 0 : 5));
      EXPECT_EQ(fromRecord.frameNumber, OvFrame::OV_NO_FRAME_NUMBER);
    }
  });
}

TEST(Frame, AFrameWithoutPixelsCanOnlyBeAssignedToAnother) {
  OvFrame empty;
  empty.frameNumber = 4;
  // Copy construction works without pixels and carries the frame number, whereas assigning such a
  // frame to a filled one asserts.
  EXPECT_EQ(OvFrame(empty).frameNumber, 4);
  OvFrame filled = blankFrame(OV_FCC_GRAY, 2, 2);
  EXPECT_ASSERTION(filled = empty);
}

TEST(Frame, RelabellingKeepsThePixels) {
  OvFrame frame = flatFrame(OV_FCC_I420, 2, 2, {1, 2, 3});
  // I422 has twice the chroma rows of I420, so the planes would not fit. YV12 has planes of the
  // same size, and the new label merely swaps the meaning of the two chroma planes: 1, 2, 3 reads
  // as 1, 3, 2.
  EXPECT_EQ(frame.changeFOURCC(OV_FCC_I422), OV_ERR_FAILED);
  EXPECT_EQ(frame.changeFOURCC(OV_FCC_YV12), OV_OK);
  EXPECT_STREQ(frame.str_four_cc(), "YV12");
  EXPECT_THAT(colourAt(frame, 0, 0), ElementsAre(1, 3, 2));
}

TEST(Frame, MetadataCountsOnlyWithItsOwnType) {
  OvFrame frame;
  // Each value has a type other than its setter stores: an int for the timestamp, a long long for
  // the matrix, text and a number where dictionaries belong. The getters must answer as if the
  // entries were absent.
  frame.meta() = AnyDict("timestamp", 5, "_yuvMatrix", 2LL, "userData", "text", "subpic", 1);
  EXPECT_EQ(frame.getTimestamp(), -1);
  EXPECT_EQ(frame.YUVMatrix(), OV_YUV_MATRIX_NONE);
  EXPECT_EQ(frame.userData(), nullptr);
  EXPECT_EQ(frame.subpic(), nullptr);

  frame.setTimestamp(5);
  frame.setYUVMatrix(OV_YUV_MATRIX_BT709);
  frame.setUserData(OvUserData());
  frame.setSubpic(AnyDict("x", 1));
  EXPECT_EQ(frame.userData()->get("__class__"), "UserData");
  EXPECT_EQ(frame.subpic(), &frame.meta()["subpic"].asDict());
  frame.clearUserData();
  frame.clearSubpic();
  // Both clear calls remove their whole entry, so the two plain values are what is left.
  EXPECT_EQ(frame.meta(), AnyDict("timestamp", 5LL, "_yuvMatrix", 2));
}

TEST(Frame, UserDataIsReadInPlaceAndCopiedAtTheCostOfItsDictionary) {
  OvUserData data;
  const unsigned char packet[] = {9, 8};
  data.addDataPacket(sizeof packet, packet, 3);
  OvFrame frame;
  frame.setUserData(data);
  const OvFrame copy(frame);
  // The cast gives both pointers one type, without which the list's element type could not be
  // deduced.
  for (const OvFrame* each : {static_cast<const OvFrame*>(&frame), &copy}) {
    // Counts from here on: neither finding the user data nor looking up a packet may allocate, on
    // the frame or on its copy.
    const AllocationCounter allocations;
    const OvUserData* read = each->userData();
    int size = 0;
    int flags = 0;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read, &each->meta()["userData"].asDict());
    EXPECT_NE(read->userDataPacket(&size, &flags, 0), nullptr);
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_EQ(std::pair(size, flags), std::pair(2, 3));
  }

  // A copy of the frame's user data costs what a copy of the plain dictionary does.
  const auto allocationsFor = [](const AnyDict& copied) {
    const AllocationCounter allocations;
    [[maybe_unused]] const AnyDict copy(copied);
    return allocations.count();
  };
  // The cast strips the derived type, so the right side copies an ordinary dictionary with the
  // same contents as the yardstick.
  EXPECT_EQ(allocationsFor(frame.meta()), allocationsFor(AnyDict("userData", static_cast<const AnyDict&>(data))));
}

TEST(Frame, UserDataStoredThroughTheMetaDataIsReadAsUserData) {
  OvUserData data;
  const unsigned char packet[] = {9, 8};
  data.addDataPacket(sizeof packet, packet, 3);
  // Copying into an AnyDict drops the OvUserData type and keeps the entries. A dictionary stored
  // this way must still be readable through userData(), at its own address in the metadata.
  const AnyDict plain = data;
  OvFrame frame;
  frame.meta().set("userData", plain);
  OvFrame assigned;
  assigned.meta() = AnyDict("userData", plain);
  for (const OvFrame* each : {&frame, &assigned}) {
    const OvUserData* read = each->userData();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read, &each->meta()["userData"].asDict());
    int size = 0;
    int flags = 0;
    EXPECT_NE(read->userDataPacket(&size, &flags, 0), nullptr);
    EXPECT_EQ(std::pair(size, flags), std::pair(2, 3));
  }
}

TEST(Frame, ViewsAreChainedInListOrder) {
  OvFrame a, b, c;
  OvFrame_linkViews({&a, &b, &c});
  // The count runs from the given frame to the end of the chain, so b sees itself and c, while its
  // index counts the frames before it.
  EXPECT_EQ(std::pair(OvFrame_nrViews(&b), OvFrame_viewIndex(&b)), std::pair(2, 1));
  // Linking anew has to cut the old links: c was last and must now have index 0, and a must no
  // longer lead on to b.
  OvFrame_linkViews({&c, &a});
  EXPECT_EQ(std::pair(OvFrame_nrViews(&c), OvFrame_viewIndex(&c)), std::pair(2, 0));
  EXPECT_EQ(OvFrame_nrViews(nullptr), 0);
}

TEST(FrameQueue, FramesCycleOldestFirst) {
  OvFrameQue queue;
  queue.init(0);
  EXPECT_ASSERTION(queue.moveToFull());
  queue.init(2);
  // A further init() adds buffers to those already there, so 2 and 1 make the three used below.
  queue.init(1);
  EXPECT_EQ(queue.fullBuffer(), nullptr);
  EXPECT_ASSERTION(queue.moveToEmpty());

  std::vector<OvFrame*> order;
  for (int i = 0; i < 3; ++i) {
    // emptyBuffer() just shows the next frame, and moveToFull() is what takes it off the empty
    // list. Without the second call the same frame would come up again.
    order.push_back(queue.emptyBuffer());
    queue.moveToFull();
  }
  EXPECT_EQ(queue.emptyBuffer(), nullptr);
  for (OvFrame* frame : {order[0], order[1]}) {
    EXPECT_EQ(queue.fullBuffer(), frame);
    queue.moveToEmpty();
  }
  // Returned frames line up behind one another, so the one given back first is reused first;
  // order[2] is still in the full list.
  EXPECT_EQ(queue.emptyBuffer(), order[0]);
  EXPECT_EQ(std::pair(queue.nrEmpty(), queue.nrFull()), std::pair(2, 1));

  queue.destroy();
  EXPECT_EQ(queue.nrEmpty() + queue.nrFull(), 0);
}

}  // namespace
