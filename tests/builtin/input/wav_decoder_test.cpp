/*
 * Builds WAV files byte by byte, opens them with the "wavdec" decoder and checks which samples it
 * finds, which files it refuses and what it reports. The fixture's open() rewrites the same
 * in.wav, so a test can run many files through one decoder; tests that look at log messages clear
 * the log and make a new decoder for each file. Many cases share the same 240 bytes of sound,
 * which must come back unchanged whatever chunks surround them. Errors show in the return code,
 * the decoder's error text and the log.
 */
#include <filesystem>

#include "core/base/log_buffer.h"
#include "core/codec/decode_pipe.h"
#include "core/codec/factory.h"
#include "tests/support/assertions.h"
#include "tests/support/engine.h"
#include "tests/support/job.h"
#include "tests/support/riff.h"
#include "tests/support/streams.h"
#include "tests/support/values.h"

namespace {

class WavDecoder : public EngineTest {
 protected:
  int open(const std::string& content) {
    decoder->setParam("filename", dir.write("in.wav", content));
    return decoder->open();
  }

  std::string read(int count) {
    const int result = decoder->readSamples(count, 0);
    EXPECT_EQ(std::max(result, 0), decoder->getAudioPtr(0)->count);
    return pcmBytes(*decoder->getAudioPtr(0));
  }

  CodecPtr<OvDecodePipe> decoder = createCodec<OvDecodePipe>("wavdec");
  // 240 bytes are 60 sample frames of 16-bit stereo, at 4 bytes a frame. The data chunk below is
  // built from them, so it has to be declared later.
  const std::string samples = patternBytes(240);
  const std::string stereo = wavFormatChunk(2, 48000, 16);
  const std::string data = riffChunk("data", samples);
};

TEST_F(WavDecoder, IsChosenByExtensionAndDescribesItsStream) {
  const std::string file = wavOfChunks(wavFormatChunk(1, 8000, 20) + data);
  const CodecPtr<OvDecodePipe> chosen(OvDecFactory::decodePipe(dir.write("in.WAV", file + "trailer")));
  ASSERT_TRUE(chosen);
  // The size stops at the end of the RIFF chunk: 12 + 24 + 8 + 240 = 284, without the 7 bytes of
  // the trailer. 20-bit mono takes 3 bytes a sample, so there are 240 / 3 = 80 samples.
  EXPECT_EQ(chosen->getParam("filesize"), Any(284LL));
  EXPECT_EQ(chosen->getParam("audio0"),
            Any(AnyDict("codec", "WAV", "channels", 1, "samplerate", 8000, "samples", 80LL, "bitsPerSample", 20,
                        "bytesPerSample", 3, "duration", 0.01, "channelMask", 0)));
  for (const char* name : {"video0", "video0/width", "audio3/channels"}) {
    EXPECT_FALSE(chosen->getParam(name).isValid()) << name;
  }
  EXPECT_FALSE(chosen->getVideoParam(0, "width").isValid());
}

TEST_F(WavDecoder, FindsTheSamplesOfTheFilesThatOtherProgramsWrite) {
  // The body of an extensible format without its 8-byte chunk header, made four bytes longer. Byte
  // 16 holds the size of the extension, 22 + 4 = 26.
  std::string longExtension = wavFormatChunk(2, 48000, 16, 3).substr(8) + "more";
  longExtension[16] = 26;
  // 60 frames must be found in these files: absent pad bytes must not end the walk over the
  // chunks, a size of 0xFFFFFFFF means up to the end of the file, and the two bytes of a cut frame
  // are dropped.
  const struct {
    const char* what;
    std::string chunks;
  } cases[] = {
      {"extensible", wavFormatChunk(2, 48000, 16, 3) + riffChunk("fact", le32(60)) + data},
      {"a long extension", riffChunk("fmt ", longExtension) + data},
      {"an empty extension", riffChunk("fmt ", stereo.substr(8) + le16(0)) + data},
      {"odd and empty chunks",
       riffChunk("bext", "odd") + riffChunk("JUNK", "") + stereo + riffChunk("odd ", "x") + data},
      {"metadata", stereo + riffChunk("iXML", "<metadata>12345</metadata>") + data + riffChunk("LIST", "INFO")},
      {"a large chunk", stereo + riffChunk("JUNK", std::string(200000, 'j')) + data},
      {"missing pad bytes", "bext" + le32(3) + "odd" + stereo + "note" + le32(1) + "x" + data},
      {"streamed", stereo + "data" + le32(0xFFFFFFFF) + samples},
      {"streamed after a missing pad byte", stereo + "note" + le32(1) + "x" + "data" + le32(0xFFFFFFFF) + samples},
      {"truncated inside a sample", stereo + "data" + le32(0x80000000) + samples + "ab"},
  };
  for (const auto& [what, chunks] : cases) {
    ASSERT_EQ(open(wavOfChunks(chunks)), OV_OK) << what;
    EXPECT_EQ(decoder->nrSamples(0), 60) << what;
    EXPECT_EQ(read(1000), samples) << what;
  }
}

TEST_F(WavDecoder, RefusesWhatItCannotRead) {
  // Overwrites two bytes, counted from the start of the chunk header: 8 is the format tag, 24 the
  // size of the extension and 32 the format inside the extension.
  const auto with = [](std::string chunk, size_t offset, uint16_t value) {
    return chunk.replace(offset, 2, le16(value));
  };
  const std::string extensible = wavFormatChunk(2, 48000, 16, 3);
  const std::string float32 = with(wavFormatChunk(2, 48000, 32), 8, 3);
  const struct {
    std::string chunks;
    const char* what;
  } unsupported[] = {
      {wavFormatChunk(9, 48000, 16) + data, "9 channels"},
      {wavFormatChunk(0, 48000, 16) + data, "0 channels"},
      {wavFormatChunk(2, 48000, 32) + data, "32-bit integer samples"},
      {wavFormatChunk(2, 48000, 12) + data, "12-bit integer samples"},
      {wavFormatChunk(2, 0, 16) + data, "a sample rate of 0"},
      {float32 + data, "32-bit float samples"},
      {with(wavFormatChunk(1, 8000, 64), 8, 3) + data, "64-bit float samples"},
      {with(wavFormatChunk(1, 8000, 8), 8, 7) + data, "\u00b5-law samples"},
      {with(wavFormatChunk(1, 8000, 8), 8, 6) + data, "A-law samples"},
      {with(stereo, 8, 0x55) + data, "samples of format 0x0055"},
      {with(extensible, 32, 3) + data, "16-bit float samples"},
      {with(extensible, 24, 20) + data, "an extensible format without its extension"},
      {stereo, "no data chunk can be reached"},
  };
  for (const auto& [chunks, what] : unsupported) {
    EXPECT_EQ(open(wavOfChunks(chunks)), OV_ERR_SYNTAX);
    EXPECT_EQ(decoder->errorDesc(), "WAV format not supported: " + std::string(what));
  }
  EXPECT_EQ(open("BW64" + wavOfChunks(stereo + data).substr(4)), OV_ERR_SYNTAX);
  EXPECT_STREQ(decoder->errorDesc(), "WAV format not supported: BW64 files");
  // None of these yields both a WAVE header and a complete format chunk: an empty file, another
  // RIFF type, no format, a format cut to 4 bytes, and a first chunk whose size leads out of the
  // file.
  for (const std::string& file : {std::string(), riffChunk("RIFF", "AVI " + stereo + data), wavOfChunks(data),
                                  wavOfChunks(stereo.substr(0, 12)), wavOfChunks("JUNK" + le32(~0u) + stereo + data)}) {
    EXPECT_EQ(open(file), OV_ERR_SYNTAX);
    EXPECT_STREQ(decoder->errorDesc(), "Failed to parse WAV file");
  }
  decoder->setParam("filename", dir / "missing.wav");
  EXPECT_EQ(decoder->open(), OV_ERR_FILE_READ);
  EXPECT_ASSERTION(decoder->readSamples(1, 0), "WavDec: invalid stream");
}

// When the sizes of its chunks lead nowhere, a file is read only from a data chunk that a walk of chunks can reach and
// that fits the file; the bytes "data" inside text are no chunk.
TEST_F(WavDecoder, ReadsNoTextAsSoundWhenItsChunksCannotBeWalked) {
  // Declares 18 bytes but holds 16, so a walk by the declared size lands two bytes inside the next
  // chunk.
  const std::string shortFormat = "fmt " + le32(18) + stereo.substr(8);
  const std::string xml = riffChunk("iXML", "<metadata><data>" + std::string(30, 'x') + "</data></metadata>");
  EXPECT_EQ(open(wavOfChunks(shortFormat + xml + data)), OV_OK);
  EXPECT_EQ(decoder->nrSamples(0), 60);
  EXPECT_EQ(read(1000), samples);
  EXPECT_EQ(decoder->errorCode(), OV_OK);

  // Here "metadata" is followed by a size of 4 that does fit the file, so size alone cannot tell
  // this text from a data chunk.
  const std::string info = "INFO" + riffChunk("ICMT", "metadata" + le32(4) + "text");
  // A LIST size of 1000 leads past the end and one of 2 into the list itself. Even where a real
  // data chunk follows, it is not reached, and the open fails rather than guess.
  for (const std::string& chunks : {shortFormat + xml, stereo + "LIST" + le32(1000) + info + data,
                                    stereo + "LIST" + le32(2) + info + data, stereo + "LIST" + le32(2) + info}) {
    SCOPED_TRACE(testing::PrintToString(chunks));
    EXPECT_EQ(open(wavOfChunks(chunks)), OV_ERR_SYNTAX);
    EXPECT_STREQ(decoder->errorDesc(), "WAV format not supported: no data chunk can be reached");
  }
}

TEST_F(WavDecoder, AFileThatEndsEarlyGivesWhatItHoldsAndSaysWhatIsMissing) {
  // 60 frames of 40 Hz are 1.5 s.
  const std::string slow = wavFormatChunk(2, 40, 16);
  const std::string declared = slow + "data" + le32(240);
  const struct {
    const char* what;
    std::string file;
    // Whole frames in the file: 122 bytes hold 30 frames of 4 bytes, and the last 2 bytes are
    // dropped. The 30 missing frames at 40 Hz are 0.75 s.
    int present;
    const char* missing;
  } cases[] = {
      {"whole", wavOfChunks(slow + data), 60, nullptr},
      {"with a chunk after its data", wavOfChunks(slow + data + riffChunk("LIST", "INFOISFT")), 60, nullptr},
      {"cut in half", wavOfChunks(declared + samples.substr(0, 120)), 30,
       "30 of its 60 sample frames are missing (0.75 of 1.50 s)"},
      {"cut inside a sample", wavOfChunks(declared + samples.substr(0, 122)), 30,
       "30 of its 60 sample frames are missing (0.75 of 1.50 s)"},
      {"only the header", wavOfChunks(declared), 0, "60 of its 60 sample frames are missing (1.50 of 1.50 s)"}};
  for (const auto& [what, file, present, missing] : cases) {
    SCOPED_TRACE(what);
    ov_log()->clear();
    decoder = createCodec<OvDecodePipe>("wavdec");
    ASSERT_EQ(open(file), OV_OK);
    EXPECT_EQ(decoder->nrSamples(0), present);
    const std::string warning = missing ? dir / "in.wav" + " ends early: " + missing : "";
    EXPECT_EQ(userMessages(OV_LOG_WARNING), std::vector<std::string>(missing != nullptr, warning));

    // Once all that is there has been read, the decoder tells that the file was not whole.
    EXPECT_EQ(read(1000), samples.substr(0, 4 * present));
    EXPECT_EQ(decoder->readSamples(1000, 0), OV_ERR_END_OF_STREAM);
    EXPECT_EQ(decoder->errorCode(), missing ? OV_ERR_FILE_READ : OV_OK);
    EXPECT_EQ(decoder->errorDesc(), warning);
  }
}

// A recorder that never finished its header leaves the data size at 0; chunks after an empty data chunk are no samples.
TEST_F(WavDecoder, ReadsTheSamplesAfterADataSizeOfZero) {
  const std::string empty = stereo + "data" + le32(0);
  const struct {
    const char* what;
    std::string file;
    int present;
  } cases[] = {
      {"samples", wavOfChunks(empty + samples), 60},
      {"samples and a cut sample", wavOfChunks(empty + samples + "ab"), 60},
      {"a chunk", wavOfChunks(empty + riffChunk("LIST", "INFOISFTodd")), 0},
      {"nothing", wavOfChunks(empty), 0},
  };
  for (const auto& [what, file, present] : cases) {
    SCOPED_TRACE(what);
    ov_log()->clear();
    decoder = createCodec<OvDecodePipe>("wavdec");
    ASSERT_EQ(open(file), OV_OK);
    EXPECT_EQ(decoder->nrSamples(0), present);
    EXPECT_EQ(decoder->getAudioParam(0, "headerUnfinished").isTrue(), present > 0);
    // The 12 bytes are the RIFF header, and empty covers the chunks before the samples. The count
    // is of bytes, so the cut sample is in it: 242 for 60 frames.
    const std::string warning = dir / "in.wav" + ": its header gives the data a size of 0; the " +
                                std::to_string(file.size() - empty.size() - 12) +
                                " bytes that follow are read as its samples";
    EXPECT_EQ(userMessages(OV_LOG_WARNING), std::vector<std::string>(present > 0, warning));
    EXPECT_EQ(read(1000), samples.substr(0, 4 * present));
    EXPECT_EQ(decoder->readSamples(1000, 0), OV_ERR_END_OF_STREAM);
    EXPECT_EQ(decoder->errorCode(), OV_OK);
  }
}

// Past 4 GiB a file keeps its true sizes in a "ds64" chunk, and its RIFF and data sizes say 0xFFFFFFFF.
TEST_F(WavDecoder, ReadsTheWideFormBySizesOfItsOwn) {
  const auto wide = [&](uint64_t riffSize, uint64_t dataSize, const std::string& body) {
    const auto le64 = [](uint64_t value) { return le32(uint32_t(value)) + le32(uint32_t(value >> 32)); };
    // The ds64 body has 28 bytes: the RIFF size, the data size and the number of frames at 8 bytes
    // each, then a table length of 0 in 4.
    return "RF64" + le32(~0u) + "WAVE" + "ds64" + le32(28) + le64(riffSize) + le64(dataSize) + le64(dataSize / 4) +
           le32(0) + body;
  };
  const std::string chunks = stereo + "data" + le32(~0u);
  // 48 bytes come before the chunks: 12 + 8 + 28. A RIFF size leaves out the first 8 bytes, hence
  // length - 8; a 12-byte LIST chunk at the end makes that length + 4.
  const size_t length = 48 + chunks.size() + samples.size();
  // In the last case the ds64 data size is 0, but the data chunk says 240 itself, and that size
  // counts because it is not 0xFFFFFFFF.
  const struct {
    const char* what;
    std::string file;
    int present;
    bool whole;
  } cases[] = {
      {"whole", wide(length - 8, 240, chunks + samples), 60, true},
      {"followed by more chunks", wide(length + 4, 240, chunks + samples + riffChunk("LIST", "INFO")), 60, true},
      {"cut in half", wide(length - 8, 240, chunks + samples.substr(0, 120)), 30, false},
      {"with a data size that fits", wide(length - 8, 0, stereo + data), 60, true},
  };
  for (const auto& [what, file, present, whole] : cases) {
    SCOPED_TRACE(what);
    ov_log()->clear();
    decoder = createCodec<OvDecodePipe>("wavdec");
    ASSERT_EQ(open(file), OV_OK);
    EXPECT_EQ(decoder->nrSamples(0), present);
    EXPECT_EQ(userMessages(OV_LOG_WARNING).size(), whole ? 0u : 1u);
    EXPECT_EQ(read(1000), samples.substr(0, 4 * present));
  }
  // Without a ds64 chunk, or with one of 8 bytes that has no room for the data size, the true
  // sizes are unknown.
  for (const std::string& file : {"RF64" + le32(~0u) + "WAVE" + chunks + samples,
                                  "RF64" + le32(~0u) + "WAVE" + "ds64" + le32(8) + std::string(8, '\0') + chunks}) {
    EXPECT_EQ(open(file), OV_ERR_SYNTAX);
    EXPECT_STREQ(decoder->errorDesc(), "Failed to parse WAV file");
  }
}

TEST_F(WavDecoder, RefusesAPipeAtOnce) {
  decoder->setParam("filename", dir / "in.wav");
  // Opening a named pipe for reading normally waits for a writer, so open() has to notice the pipe
  // before it blocks.
  EXPECT_EQ(openOfPipe(dir / "in.wav", [&] { return decoder->open(); }), OV_ERR_FILE_READ);
  EXPECT_STREQ(decoder->errorDesc(), "Failed to open file for reading: it is a pipe");
}

TEST_F(WavDecoder, ReadsAndSeeksBySample) {
  const PcmFormat format{3, 3};
  ASSERT_EQ(open(wavOf(rampPcm(20000, format))), OV_OK);
  EXPECT_TRUE(read(5000) == pcmBytes(rampPcm(5000, format)));
  EXPECT_EQ(decoder->seekToSample(-1, 0), OV_ERR_FAILED);
  EXPECT_EQ(read(2), pcmBytes(rampPcm(2, format, 5000)));
  EXPECT_EQ(decoder->seekToSample(19997, 0), OV_OK);
  EXPECT_EQ(read(10), pcmBytes(rampPcm(3, format, 19997)));
  EXPECT_EQ(decoder->readSamples(10, 0), OV_ERR_END_OF_STREAM);
  // Times 9 bytes a frame, this position would overflow 64 bits; the seek succeeds and the next
  // read is at the end.
  EXPECT_EQ(decoder->seekToSample(INT64_MAX, 0), OV_OK);
  EXPECT_EQ(decoder->readSamples(10, 0), OV_ERR_END_OF_STREAM);

  // Cuts the file while it is open: 44 bytes of header, 10004 whole frames and 5 bytes of the
  // next. From frame 10000 four frames are left, and then the read fails, because the header
  // promised 20000.
  std::filesystem::resize_file(dir / "in.wav", 44 + 9 * 10004 + 5);
  decoder->seekToSample(10000, 0);
  EXPECT_EQ(read(100), pcmBytes(rampPcm(4, format, 10000)));
  EXPECT_EQ(decoder->readSamples(100, 0), OV_ERR_FILE_READ);
}

TEST_F(WavDecoder, NamesChannelsByAMaskThatFitsThem) {
  // A mask needs as many bits as there are channels: 0x3F has 6 and 0x63F has 8, but 0x7 has 3 for
  // 6 channels. 0x30000 is dropped despite its two bits, and stereo then gets its usual names.
  // Channel 256 would be taken for channel 0 if cut to 8 bits.
  const struct {
    int channels;
    uint32_t mask;
    int published, channel;
    Any name;
  } cases[] = {{6, 0x3F, 0x3F, 3, "low frequency"},
               {8, 0x63F, 0x63F, 7, "side right"},
               {6, 0x7, 0, 0, Any()},
               {1, 0, 0, 0, "front center"},
               {2, 0x30000, 0, 1, "front right"},
               {2, 0x3, 0x3, 2, Any()},
               {2, 0x3, 0x3, 256, Any()}};
  for (const auto& [channels, mask, published, channel, name] : cases) {
    ASSERT_EQ(open(wavOfChunks(wavFormatChunk(channels, 48000, 16, mask) + data)), OV_OK);
    EXPECT_EQ(decoder->getAudioParam(0, "channelMask"), Any(published));
    Any value = channel;
    decoder->getParam("channelName", value);
    EXPECT_EQ(value, name);
  }
  EXPECT_EQ(decoder->getParam("channelName"), "which stream/channel?");
}

}  // namespace
