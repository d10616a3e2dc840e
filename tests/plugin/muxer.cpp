// "testmux" collects what its inputs receive and, when it closes, writes one stream after the other: video, audio,
// subpictures. Its stream limits are the base's unless the test answers "maxStreams".
//
// For the file remuxer it joins the input files. It starts with one program, of which the pipe makes use once the test
// answers "programsSupported"; a stream belongs to the program that its parameter "program" names.
//
// Events: "addStream" (type, description); "flush"; "remux" (the input's index), before each file.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/codec/base_muxer.h"
#include "core/codec/file_mux_config.h"
#include "core/codec/program_setup.h"
#include "core/stream/buf_stream_fifo.h"
#include "core/value/geometry.h"
#include "tests/plugin/scripted_encoder.h"
#include "tests/plugin/test_module.h"

namespace {

class CollectingStream final : public OvBufStreamFifoCb {
 public:
  explicit CollectingStream(OvCodec* owner) : OvBufStreamFifoCb(owner) { init(AnyDict("callback", 1)); }

  void cbProgress(int) override {
    bufstream* reader = output();
    std::string bytes(reader->usable(reader), '\0');
    reader->copybytes(reader, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    collected += bytes;
  }

  void cbAuxinfo(unsigned int param, unsigned int id, void* info, unsigned int size) override {
    _observers.notify(param, id, info, size);
  }
  int registerObserver(OvAuxInfoObserver* observer) override { return _observers.registerObserver(observer); }
  int unregisterObserver(OvAuxInfoObserver* observer) override { return _observers.unregisterObserver(observer); }

  std::string collected;
  AnyDict streamParams;

 private:
  OvAuxInfoObserverList _observers;
};

class TestMuxer final : public ScriptedEncoder<BaseMuxer>, public OvIProgramSetup {
 public:
  TestMuxer() { _params = AnyDict("extension", "tst"); }

  OvBufStream* addStream(int type, const AnyDict& desc) override {
    if (enter("addStream", AnyVector(type, desc)) != OV_OK) return nullptr;
    return _inputs[type].emplace_back(std::make_unique<CollectingStream>(this)).get();
  }

  int setStreamParam(int type, int number, const char* name, const Any& value) override {
    _input(type, number).streamParams.set(name, value);
    return OV_OK;
  }

  void getStreamParams(int type, int number, AnyDict& params) const override {
    params = _input(type, number).streamParams;
  }

  int muxElementaryStreams(OvFileMuxConfig& config, OvBufStream& out) override {
    for (int i = 0; i < config.nrStreams(); ++i) {
      if (const int status = enter("remux", i)) return status;
      std::ostringstream bytes;
      bytes << std::ifstream(config.at(i).filename.utf8(), std::ios::binary).rdbuf();
      if (!writeBytes(out, bytes.view())) return OV_ERR_FAILED;
    }
    return OV_OK;
  }

  void* getInterface(int id) const override {
    if (id != OV_INTERFACE_PROGRAM_SETUP) return BaseMuxer::getInterface(id);
    return static_cast<OvIProgramSetup*>(const_cast<TestMuxer*>(this));
  }

  int nrPrograms() const override { return static_cast<int>(_programs.size()); }

  int appendProgram(const OvProgramInfo* program) override {
    _programs.push_back(*program);
    return OV_OK;
  }

  void removeProgram(int index) override { _programs.erase(_programs.begin() + index); }

  int setProgram(int index, const OvProgramInfo* program) override {
    _programs.at(index) = *program;
    return OV_OK;
  }

  int getProgram(int index, OvProgramInfo* program) const override {
    *program = _programs.at(index);
    return OV_OK;
  }

  int setProgramStream(int index, int type, int number) override {
    return setStreamParam(type, number, "program", index);
  }

  // The test may answer "moreProgramStreams" with further pairs.
  void getProgramStreams(int index, AnyVector& streams) const override {
    streams = getParam("moreProgramStreams").asVector();
    for (int type : OV_STREAM_TYPES) {
      for (int i = 0; i < nrStreams(type); ++i) {
        if (_input(type, i).streamParams.getInt32("program") == index) streams.append(Pair(type, i));
      }
    }
  }

  int flush() override { return enter("flush"); }

  int close() override {
    if (const int status = ScriptedEncoder::close()) return status;
    std::string container;
    for (int type : OV_STREAM_TYPES) {
      for (int i = 0; i < nrStreams(type); ++i) container += std::exchange(_input(type, i).collected, {});
    }
    if (container.empty() || !_output || writeBytes(*_output, container)) return OV_OK;
    return setError(OV_ERR_FILE_WRITE, "The output is full");
  }

 private:
  CollectingStream& _input(int type, int number) const { return static_cast<CollectingStream&>(*stream(type, number)); }

  std::vector<OvProgramInfo> _programs{1};
};

const bool registered = registerTestCodec<TestMuxer>("testmux");

}  // namespace
