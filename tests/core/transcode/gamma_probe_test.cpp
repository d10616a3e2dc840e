/*
 * Runs the gamma search of OvProcessUtil against a test decoder that bends brightness by a known
 * exponent. The fixture gives that decoder the picture size of the raw profile's encoder and sends
 * temporary files into dir. A probe must find the shift or give 0, and must leave neither files
 * nor a changed random sequence behind.
 */
#include <cstdlib>

#include "core/base/fourcc.h"
#include "core/preset/preset_manager.h"
#include "core/preset/profile.h"
#include "core/transcode/encode_pipe.h"
#include "core/transcode/process_util.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"

namespace {

struct GammaProbe : EngineTest {
  GammaProbe() {
    ov_registry()->setConfig(AnyDict("temp_dir", dir.path()));
    ov_registry()->presetMgr()->update();
    const CodecPtr<OvEncodePipe> pipe(OvEncodePipe::create());
    pipe->applyPreset(OV_PROFILE_RAW);
    pipe->addVideoStream();
    for (const char* name : {"width", "height"}) {
      control().answer("testgamma", name, pipe->videoEncoder()->getParam(name));
    }
    bend(1.5, OV_FCC_BGR4);
  }

  static void bend(double exponent, uint32_t fourcc) {
    control().answer("testgamma", "exponent", exponent);
    control().answer("testgamma", "FOURCC", fourcc);
  }

  /// The probe gives 0, names the cause and leaves nothing behind.
  void expectFailure(const char* decoder, int profile, const char* cause) {
    const LogCapture log;
    EXPECT_EQ(OvProcessUtil::getGammaCorrection(decoder, profile), 0.0) << cause;
    EXPECT_TRUE(log.contains(cause, OV_LOG_ERROR)) << cause;
    EXPECT_THAT(dir.names(), testing::IsEmpty()) << cause;
  }
};

TEST_F(GammaProbe, FindsTheGammaThatUndoesADecodersShift) {
  // The expected gamma is the exponent less 1, so 0.83 gives -0.17, but it ends at 0.8 even for an
  // exponent of 3.0.
  const struct {
    double exponent;
    uint32_t fourcc;
    double gamma;
  } cases[] = {{1.5, OV_FCC_BGR4, 0.5}, {0.83, OV_FCC_BGR3, -0.17}, {1.3, OV_FCC_I420, 0.3}, {3.0, OV_FCC_ARGB, 0.8}};
  std::srand(1);
  const int firstRandom = std::rand();
  // Seeding again puts the sequence back to its start. If the probe used rand() or srand() itself,
  // the number compared below would most likely differ.
  std::srand(1);
  for (const auto& [exponent, fourcc, gamma] : cases) {
    bend(exponent, fourcc);
    EXPECT_NEAR(OvProcessUtil::getGammaCorrection("testgamma", OV_PROFILE_RAW), gamma, 0.011);
  }
  EXPECT_EQ(control().lastSet("testgamma", "gammaCorrection"), 0.0);
  EXPECT_THAT(control().lastSet("testgamma", "filename").utf8(), testing::StartsWith(dir / "gamma"));
  EXPECT_THAT(dir.names(), testing::IsEmpty());
  EXPECT_EQ(std::rand(), firstRandom);

  // A slight shift needs no correction, and the decoder need not know "gammaCorrection".
  const LogCapture log;
  control().fail("testgamma.set.gammaCorrection", OV_ERR_INVALID_PARAM);
  bend(1.01, OV_FCC_BGR4);
  EXPECT_EQ(OvProcessUtil::getGammaCorrection("testgamma", OV_PROFILE_RAW), 0.0);
  // 161 tries are what steps of 0.01 from -0.8 to 0.8 make, both ends included.
  EXPECT_EQ(log.count("gc=", OV_LOG_INFO), 161);
}

TEST_F(GammaProbe, EveryFailureGivesZero) {
  expectFailure("none", OV_PROFILE_RAW, "[getGammaCorrection] can not create decoder none");
  expectFailure("testgamma", -7, "can not apply profile -7");
  expectFailure("testdec", OV_PROFILE_RAW, "can get bgr frame");
  {
    // With files limited to 100 bytes the probe cannot write its clip. The block lifts the limit
    // before the next case.
    const FileSizeLimit limit(100);
    expectFailure("testgamma", OV_PROFILE_RAW, "with decoder testgamma");
  }
  control().raise("testgamma.set.filename");
  expectFailure("testgamma", OV_PROFILE_RAW, "testgamma.set.filename");
}

}  // namespace
