#include "core/codec/test_generator.h"

#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"

namespace {

AnyDict describe(const GeneratorVParams& video) {
  AnyDict stream{{"duration", video.duration}, {"framerate", video.framerate},     {"width", video.width},
                 {"height", video.height},     {"frameAspect", video.frameAspect}, {"FOURCC", video.FOURCC},
                 {"period", video.period},     {"nrViews", video.nrViews}};
  if (video.picture.isValid()) stream.set("picture", video.picture);
  return stream;
}

AnyDict describe(const GeneratorAParams& audio) {
  return {{"duration", audio.duration}, {"samplerate", audio.samplerate},
          {"channels", audio.channels}, {"bitsPerSample", audio.bitsPerSample},
          {"period", audio.period},     {"soundByte", audio.soundByte},
          {"mode", audio.mode}};
}

template <class Record>
AnyVector describeAll(const TPtrList<Record>* records) {
  AnyVector streams;
  for (int i = 0; records && i < records->size(); ++i) {
    if (const Record* record = records->at(i)) streams.append(describe(*record));
  }
  return streams;
}

template <class Record>
AnyVector describeAll(const Record* record) {
  const TPtrList<const Record> records{record};
  return describeAll(&records);
}

OvDecodePipe* createGenerator(AnyVector videos, AnyVector audios) {
  CodecPtr<OvDecodePipe> generator = createCodec<OvDecodePipe>("testgen");
  if (generator) generator->setParam("streams", AnyDict("vids", std::move(videos), "auds", std::move(audios)));
  return generator.release();
}

}  // namespace

OvDecodePipe* OvTestGenerator::create(const TPtrList<GeneratorVParams>* videos,
                                      const TPtrList<GeneratorAParams>* audios) {
  return createGenerator(describeAll(videos), describeAll(audios));
}

OvDecodePipe* OvTestGenerator::create(const GeneratorVParams* video, const GeneratorAParams* audio) {
  return createGenerator(describeAll(video), describeAll(audio));
}
