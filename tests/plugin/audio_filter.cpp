// "testafilter" records its samples and passes them on unchanged.
//
// Events: "writePcm" (the number of samples).

#include "core/codec/audio_filter.h"

#include "core/media/pcm.h"
#include "tests/plugin/scripted_filter.h"
#include "tests/plugin/test_module.h"

namespace {

class TestAudioFilter final : public ScriptedFilter<OvAudioFilter> {
 public:
  int writePcm(const OvPcm* pcm) override {
    if (const int status = enter("writePcm", pcm->count)) return status;
    // Recorded before the write below, so the test sees the samples even when buffering them
    // fails.
    testControl().recordSamples(*this, {reinterpret_cast<const char*>(pcm->buffer), size_t(pcm->bytes())});
    // The format is known only when samples arrive, so the first call sets it and later ones keep
    // it.
    if (!_output.inited) _output.init(1, pcm->channels, pcm->bytesPerSample, pcm->sampleRate);
    return _output.write(pcm->count, pcm->buffer);
  }

  int samplesReady() const override { return _output.count; }
  OvPcm* getPcmPtr() override { return &_output; }
  // Before the first write there is nothing set up to erase from, so any count succeeds.
  int consume(int count) override { return _output.inited ? _output.erase(count) : OV_OK; }

 private:
  OvPcm _output;
};

const bool registered = registerTestCodec<TestAudioFilter>("testafilter");

}  // namespace
