// The readers of subtitle and caption files, and of the buffers in which codecs exchange captions.

#include <vector>

#include "core/base/status.h"
#include "core/captions/cc_data.h"
#include "core/captions/cc_processor.h"
#include "core/captions/subtitles.h"
#include "core/value/any_dict.h"
#include "core/value/framerate.h"
#include "core/value/media_time.h"
#include "tests/fuzz/entries.h"

namespace {

/// Enough frames to hand out every pair of one buffer.
constexpr int kFramesOut = 4;

// The first byte of a caption input picks the format to read by its remainder, so 6 % 4 = 2 picks
// OV_CC_FORMAT_A72. Reordering or adding formats changes what a saved input means.
constexpr int kBufferFormats[] = {OV_CC_FORMAT_GENERIC, OV_CC_FORMAT_A53, OV_CC_FORMAT_A72, OV_CC_FORMAT_UNKNOWN};

// The name's extension is all that differs between the SRT and SUB entries; both parse at 25
// frames per second.
void parseSubtitles(const char* name, FuzzInput input) {
  OvSubtitles subtitles;
  if (subtitles.parseFile(writeFuzzFile(name, input), OvFramerate::f25p()) != OV_OK) return;
  // Each title is looked up by its own start time, which covers titles that overlap or share a
  // start.
  for (int i = 0; i < subtitles.nrSubtitles(); ++i) subtitles.find(subtitles.at(i).start);
  subtitles.changeFramerate(OvFramerate(OvRatio(30000, 1001)));
  const OvSubtitles copy(subtitles);
  (void)copy;
}

}  // namespace

void fuzzSrt(FuzzInput input) { parseSubtitles("titles.srt", input); }

void fuzzSub(FuzzInput input) { parseSubtitles("titles.sub", input); }

void fuzzScc(FuzzInput input) {
  OvCcData data;
  OvFramerate rate;
  if (data.readScc(writeFuzzFile("captions.scc", input), OV_CC_608_FIELD_1, true, rate) != OV_OK) return;
  data.writeScc(fuzzFolder() + "captions-copy.scc", rate);
}

void fuzzCaptionBuffer(FuzzInput input) {
  // input[0] is read next, so an empty input must stop here; a single byte goes on with an empty
  // buffer.
  if (input.empty()) return;
  const int format = kBufferFormats[input[0] % std::size(kBufferFormats)];
  const FuzzInput buffer = input.subspan(1);
  OvCcData::detectBufferFmt(int(buffer.size()), buffer.data());
  OvCcData data;
  if (data.fromBuffer(format, int(buffer.size()), buffer.data()) != OV_OK) return;
  for (const int written : kBufferFormats) {
    // toBuffer is given no size, so the vector has exactly the size that byteSize promises and a
    // sanitizer can see a write past it.
    std::vector<unsigned char> out(data.byteSize(written));
    data.toBuffer(out.data(), written);
  }
  AnyDict state;
  data.store(state);
  OvCcData restored;
  restored.restore(state);

  OvCcProcessor processor;
  processor.start(true, true, OvFramerate(OvRatio(30000, 1001)));
  processor.append(data);
  OvCcData frame;
  for (int i = 0; i < kFramesOut; ++i) processor.get(frame, MediaTime());
}
