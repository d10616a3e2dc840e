/*
 * Guards the calls into a sample filter and manages its output buffer. The checks trait decides
 * how misuse is met: Refusing filters return an error code, the others assert. A block passes
 * through writePcm to the subclass's filterSamples, which has to call reserveOutput before it
 * appends to the output.
 */
#include "builtin/audio/sample_filter.h"

#include <algorithm>
#include <climits>

#include "core/base/exception.h"

int SampleFilter::init() {
  if (_traits.checks == Checks::Refusing) return BuiltinFilter::init();
  if (_traits.checks == Checks::Strict) assertState(State::Constructed);
  return initialise();
}

int SampleFilter::setParam(const char* name, const Any& value) {
  if (_traits.checks != Checks::Refusing) assertInited();
  return BuiltinFilter::setParam(name, value);
}

void SampleFilter::getParam(const char* name, Any& value) const {
  if (_traits.checks == Checks::Strict) {
    assertInited();
    value.invalidate();
  }
  BuiltinFilter::getParam(name, value);
}

int SampleFilter::open() {
  if (_traits.checks == Checks::Refusing && getState() != State::Initialized) return OV_ERR_FAILED;
  if (_traits.checks == Checks::Strict) assertState(State::Initialized);
  return BuiltinFilter::open();
}

int SampleFilter::close() {
  // Drops output that was not consumed, and with it the sample format that reserveOutput holds a
  // stream to.
  _output.destroy();
  return BuiltinFilter::close();
}

int SampleFilter::writePcm(const OvPcm* pcm) {
  const bool refusing = _traits.checks == Checks::Refusing;
  if (refusing && getState() != State::Open) return OV_ERR_FAILED;
  assertOpen();
  OV_ASSERT(pcm);
  // This comes before the width check, so an empty block succeeds whatever its sample size.
  if (pcm->count < 1) return OV_OK;
  if (!_traits.anySampleSize && pcm->bytesPerSample != kWorkingSampleBytes) {
    // Fails for all but refusing filters, which go on to return the error code.
    OV_ASSERT(refusing, "Only 32 bit samples supported");
    return OV_ERR_FAILED;
  }
  const int status = filterSamples(*pcm);
  if (status == OV_OK && _traits.copiesMeta) _output.copyMeta(*pcm);
  return status;
}

int SampleFilter::consume(int count) {
  if (count > 0) _output.erase(count);
  return OV_OK;
}

int SampleFilter::reserveOutput(int64_t samples, int channels, int bytesPerSample, int samplerate) {
  if (channels < 1 || bytesPerSample < 1) return OV_ERR_INVALID_ARG;
  if (_output.inited && (_output.channels != channels || _output.bytesPerSample != bytesPerSample)) {
    return OV_ERR_INVALID_ARG;
  }
  // A buffer counts its bytes in an int.
  if (samples > INT_MAX / channels / bytesPerSample - _output.count) return OV_ERR_NO_MEMORY;
  if (!_output.inited)
    return _output.init(std::max(static_cast<int>(samples), 1), channels, bytesPerSample, samplerate);
  // Only the missing part is added: with 900 samples held, 400 wanted and room for 1024, it is
  // 276. The count stays as it is, for the caller to raise once the samples are written.
  const int64_t shortfall = _output.count + samples - _output.capacity;
  if (shortfall > 0) _output.grow(static_cast<int>(shortfall));
  return OV_OK;
}
