/*
 * Checks which input channels the muxer feeds into each output channel, by default and after
 * edits. For the defaults, a test decoder states a codec and a channel count, an encoder is
 * created by name, and init chooses the wiring from both. The wiring is then written as a short
 * text and compared with a table. The last test passes a matrix of its own to init, changes it by
 * connect and disconnect, and reads it back with store.
 */
#include "core/transcode/audio_muxer.h"

#include "core/codec/encoder.h"
#include "core/codec/plugin_names.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/pipes.h"
#include "tests/support/values.h"

namespace {

constexpr auto kAac = OV_PLUGIN_AAC_ENCODER;
constexpr auto kDolby = OV_PLUGIN_AC3_ENCODER;
constexpr auto kDts = OV_PLUGIN_DTS_ENCODER;
constexpr auto kOther = "testaenc";

// The inputs of each output channel: "02|1|" feeds the first from 0 and 2, the second from 1 and the third from none.
std::string wiring(const AudioMuxer& muxer) {
  std::string text;
  for (int out = 0; out < muxer.nrOutChannels(); ++out) {
    if (out > 0) text += '|';
    // Indices are joined without a separator, so the text is only unambiguous for inputs 0 to 9;
    // the tests here use at most 8 channels.
    for (const Any& in : muxer.connectedTo(out)) text += std::to_string(in.asInt32());
  }
  return text;
}

class ChannelMatrix : public EngineTest {
 protected:
  ChannelMatrix() {
    // The default wiring depends on the encoder's name, so each name in the table has to be
    // registered before defaults() can create an encoder by it.
    for (auto name : {kAac, kDolby, kDts, OV_PLUGIN_AC3_PRO_ENCODER, OV_PLUGIN_EAC3_PRO_ENCODER})
      addModule(name, kOther);
  }

  static std::string defaults(const char* codec, int in, const char* encoder, int out, const Any& dolby = AnyDict()) {
    const auto decoder = testDecoder({}, AnyDict("codec", codec, "channels", in));
    decoder->setParam("dolby", dolby);
    AudioMuxer muxer;
    // No matrix is given, which makes init choose the default. The encoder is a temporary that
    // ends with this statement, so only the finished wiring may be read from the muxer afterwards.
    EXPECT_EQ(muxer.init(decoder.get(), createCodec<OvAudioEncoder>(encoder).get(), out, nullptr, 0), OV_OK);
    return wiring(muxer);
  }
};

TEST_F(ChannelMatrix, DefaultsDependOnTheSourceAndTheEncoder) {
  // For one source and encoder, the wiring into 1, 2, 3... channels.
  const struct {
    const char* codec;
    int in;
    const char* encoder;
    // The first text is for one output channel, the next for two, and so on. Six WAV channels into
    // kOther go round the outputs: with four outputs, inputs 4 and 5 join 0 and 1, which gives
    // "04|15|2|3".
    std::vector<std::string> wirings;
  } cases[] = {
      {"WAV", 1, kAac, {"0", "0|0", "0||"}},
      {"WAV", 6, kOther, {"012345", "024|135", "03|14|25", "04|15|2|3"}},
      {"WAV", 1, kDolby, {"0", "0|", "0||"}},
      {"WAV", 2, OV_PLUGIN_AC3_PRO_ENCODER, {"01", "0|1", "0|1|", "0|1||", "0|01|1||", "0|1|01|||"}},
      {"WAV", 1, kDts, {"0", "0|"}},
      {"WAV", 2, kDts, {"01", "0|1", "|0|1", "|0|1|"}},
      {"WAV", 4, kDts, {"0", "0|1", "0|1|2", "0|1|2|3", "0|1|2|3|"}},

      {"AAC", 1, kDolby, {"0", "0|0", "0||", "0|||", "0|0|0||", "0|0|0|||", "0||||||"}},
      {"AAC", 2, kDolby, {"01", "0|1", "0|1|", "0|1||", "0||1||", "0|1||||"}},
      {"AAC", 3, kDolby, {"012", "02|12", "0|1|2", "0|1|2|", "0|2|1||", "0|1|2|||"}},
      {"AAC", 4, kDolby, {"012", "02|12", "03|1|2", "0|1|2|3", "0|2|1|3|3", "0|1|2||3|3"}},
      {"AAC", 6, OV_PLUGIN_EAC3_PRO_ENCODER, {"012", "02|12", "03|14|25", "04|15|2|3", "0|2|1|3|4", "0|1|2|3|4|5"}},
      {"AAC", 7, kDolby, {"0123456", "0246|135"}},
      {"AAC", 1, kAac, {"0", "0|0", "||0", "||0|", "||0||", "||0|||"}},
      {"AAC", 4, kAac, {"012", "02|12", "0|1|2", "0|1|2|3", "0|1|2|3|3", "0|1|2|3|3|"}},
      {"AAC", 6, kAac, {"012", "02|12", "0|1|2", "0|1|2|34", "0|1|2|3|4", "0|1|2|3|4|5"}},
      {"AAC", 2, kDts, {"01", "0|1", "0|1|", "0|1||", "0|1|||", "|0|1|||"}},
      {"AAC", 4, kDts, {"012", "02|12", "03|1|2", "0|1|2|3", "0|1|2|3|", "2|0|1|||"}},
      {"AAC", 6, kDts, {"012", "02|12", "03|14|25", "04|15|2|3", "05|1|2|3|4", "2|0|1|3|4|5"}},
      {"AAC", 8, kOther, {"012", "02|12", "036|147|25"}},

      // Six Dolby channels are L, C, R, Ls, Rs and SUB.
      {"Dolby", 6, kDolby, {"021", "01|21", "0|1|2", "0|1|2|3", "0|1|2|3|4", "0|2|1|5|3|4", "0|1|2|3|4|5|"}},
      {"Dolby", 6, kAac, {"021", "01|21", "0|2|1", "0|2|1|34", "0|2|1|3|4", "0|2|1|5|3|4"}},
      {"Dolby", 6, kDts, {"021", "01|21", "03|14|25", "04|15|2|3", "05|1|2|3|4", "1|0|2|3|4|5"}},
      {"Dolby", 6, kOther, {"021", "01|21", "03|14|25"}},
      {"Dolby", 1, kDolby, {"0", "0|0", "|0|"}},
      {"Dolby", 2, kDolby, {"01", "0|1", "0||1", "0||1|", "0||1||", "0|1||||"}},
      {"Dolby", 5, kAac, {"01", "0|1", "0|1|", "0|1||23", "0|1||2|3", "0|1||4|2|3"}},
  };
  for (const auto& [codec, in, encoder, wirings] : cases) {
    for (int out = 1; const std::string& expected : wirings) {
      EXPECT_EQ(defaults(codec, in, encoder, out), expected) << codec << ' ' << in << " to " << encoder << ' ' << out;
      ++out;
    }
  }
}

TEST_F(ChannelMatrix, ADolbyDecoderMayNameItsPositions) {
  // This encoder's six outputs are C, L, R, Ls, Rs and SUB, as the Dolby row "1|0|2|3|4|5" shows.
  // L, R and SUB come from inputs 2, 1 and 0. C names input 3, which a source of three channels
  // lacks, so the first output stays empty.
  EXPECT_EQ(defaults("Dolby", 3, kDts, 6, AnyDict("L", 2, "R", 1, "SUB", 0, "C", 3)), "|2|1|||0");
  // Without a dictionary of positions the channels are not placed as Dolby ones: they alternate
  // between the two outputs instead of giving "01|21".
  EXPECT_EQ(defaults("Dolby", 6, kDolby, 2, Any()), "024|135");
}

TEST_F(ChannelMatrix, IsEditedAndChecked) {
  const auto decoder = testDecoder();
  const auto encoder = createCodec<OvAudioEncoder>(kOther);
  const AnyDict first("channel", 0), second("channel", 1);
  const AnyVector given(AnyVector(first, second, first), Any());
  AudioMuxer muxer;
  EXPECT_EQ(muxer.init(decoder.get(), nullptr, 2), OV_ERR_FAILED);
  // The decoder has no audio stream selected yet, so init fails even with a valid encoder.
  EXPECT_EQ(muxer.init(decoder.get(), encoder.get(), 2), OV_ERR_FAILED);
  decoder->select(OV_STREAM_AUDIO, 0);
  // The matrix describes two outputs and three are asked for; the counts have to agree.
  EXPECT_EQ(muxer.init(decoder.get(), encoder.get(), 3, &given), OV_ERR_FAILED);
  {
    // More than the 16 bits of a WAV or AVI header can count, as an encoder of a plug-in may take.
    const LogCapture log;
    EXPECT_EQ(muxer.init(decoder.get(), encoder.get(), 65536), OV_ERR_INVALID_VALUE);
    EXPECT_EQ(muxer.nrOutChannels(), 0);
    EXPECT_TRUE(log.contains("Invalid number of channels (65536), an output holds 1 to 65535 channels", OV_LOG_ERROR));
  }
  ASSERT_EQ(muxer.init(decoder.get(), encoder.get(), 2, &given), OV_OK);

  const LogCapture log;
  // The input comes first, then the output. Output 0 was given inputs 0, 1 and 0, and this takes
  // away one of the two zeros. The next call finds output 1 empty and changes nothing, and of the
  // two equal connects only one entry remains.
  muxer.disconnect(0, 0);
  muxer.disconnect(0, 1);
  muxer.connect(0, 1);
  muxer.connect(0, 1);
  muxer.connect(3, 5);
  AnyVector stored;
  muxer.store(stored);
  EXPECT_EQ(stored, AnyVector(AnyVector(first, second), AnyVector(Any(first))));
  EXPECT_TRUE(log.contains("Connection matrix error, output channel 5 >= nr of output channels 2", OV_LOG_ERROR));
  muxer.setPassthrough();
  EXPECT_EQ(wiring(muxer), "0|1");
}

}  // namespace
