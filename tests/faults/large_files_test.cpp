// Files past sizes that no test could write, made of black that the disk does not store.

#include <gmock/gmock.h>

#include <cerrno>
#include <filesystem>

#include "core/base/fourcc.h"
#include "tests/faults/injection.h"
#include "tests/support/files.h"
#include "tests/support/job.h"
#include "tests/support/pipes.h"
#include "tests/support/riff.h"

namespace {

class LargeFiles : public JobTest {};

// The first RIFF list ends before 1 GiB, and its sizes are in the header once the next list begins. A disk that is
// full further on must not leave a file whose header tells of that first list alone, as if it were all. The output was
// there before the job, which therefore keeps it; one that the job made would be removed.
TEST_F(LargeFiles, AnAviThatFailsPastItsFirstGibibyteDoesNotReadAsAWholeShorterFilm) {
  constexpr int kWidth = 3840;
  constexpr int kHeight = 2160;
  constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 2;
  constexpr size_t kGibibyte = size_t(1) << 30;
  std::filesystem::resize_file(dir.write("black.yuv", ""), 80 * kFrameBytes);
  const AnyDict size{{"width", kWidth}, {"height", kHeight}, {"framerate", OvFramerate::f25p()}};
  AnyDict reader{{"filename", dir / "black.yuv"}, {"FOURCC", OV_FCC_UYVY}};
  reader.update(size);
  OvDecodePipe* input = keepInput(opened<OvDecodePipe>("rawdec", reader));
  AnyDict encoder{{"type", OV_FCC_UYVY}};
  encoder.update(size);
  dir.write("out.avi", "the user's");
  useOutput(OV_PROFILE_AVI_RAW, "out.avi", {encoder}, {});
  linkStreams(input);

  // The writer's buffers of 20 MiB reach 1.2 GiB with some 60 writes.
  faults::leaveHoles(true);
  faults::arm(62, ENOSPC, "pwrite");
  const int status = transcoder.transcode(true);
  faults::disarm();
  faults::leaveHoles(false);
  EXPECT_LT(status, 0);

  const std::string path = dir / "out.avi";
  const size_t length = std::filesystem::file_size(path);
  ASSERT_GT(length, kGibibyte + kFrameBytes);
  const std::string end = readFileAt(path, kGibibyte - 2 * kFrameBytes, 2 * kFrameBytes + 16);
  const size_t extent = end.find("AVIX");
  ASSERT_NE(extent, std::string::npos) << "the second RIFF list began";

  const std::string head = readFileAt(path, 0, 0x10000);
  const size_t movi = head.find("movi");
  ASSERT_NE(movi, std::string::npos);
  EXPECT_EQ(numberAt(head, 4), 0u) << "the size of the first RIFF list";
  EXPECT_EQ(numberAt(head, movi - 4), 0u) << "the size of its \"movi\" list";
  EXPECT_EQ(numberAt(head, 48), 0u) << "the frames of the main header";
  EXPECT_EQ(head.substr(movi + 4, 8), "00dc" + le32(kFrameBytes)) << "the first frame stays";
}

}  // namespace
