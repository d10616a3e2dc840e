/*
 * Collects the file names of a job by asking the decoder, the encode pipe and its muxer for
 * parameters. The output functions build on each other: `everyFileWrittenBy` extends
 * `writtenFilesOf`, which falls back on `outputFilesOf`. A pipe without a muxer is accepted
 * throughout.
 */
#include "core/transcode/detail/job_files.h"

#include "core/base/file.h"
#include "core/codec/decode_pipe.h"
#include "core/transcode/encode_pipe.h"

namespace {

// Flattens nested lists in order: a list of "a" and a list of "b" adds "a", then "b".
void appendNames(AnyVector& names, const Any& value) {
  if (value.isText()) names.append(value);
  for (const Any& element : value.asVector()) appendNames(names, element);
}

}  // namespace

AnyVector inputFilesOf(const OvDecodePipe& decoder) {
  AnyVector names;
  for (const char* param : {"filename", "filenames", "_inputFiles"}) appendNames(names, decoder.getParam(param));
  return names;
}

AnyVector outputFilesOf(const OvEncodePipe& pipe) {
  AnyVector names;
  if (pipe.muxer()) names = pipe.muxer()->getParam("filenames").asVector();
  if (names.empty()) names.append(pipe.getParam("filename"));
  return names;
}

AnyVector writtenFilesOf(const OvEncodePipe& pipe) {
  AnyVector names = pipe.muxer() ? pipe.muxer()->getParam("_writtenFiles").asVector() : AnyVector();
  return names.empty() ? outputFilesOf(pipe) : names;
}

AnyVector everyFileWrittenBy(const OvEncodePipe& pipe) {
  AnyVector names = writtenFilesOf(pipe);
  if (pipe.muxer()) names.extend(pipe.muxer()->getParam("_frameFiles").asVector());
  return names;
}

// Needs a muxer that asks for the picture and a first video stream; "clip.avi" then gives
// "clip.BMP".
Any streamIconFile(const OvEncodePipe& pipe) {
  if (!pipe.muxer() || !pipe.videoEncoder(0) || !pipe.muxer()->getParam("needBMP")) return {};
  const Any output = pipe.getParam("filename");
  return output.isText() ? OvFile::changeExt(output, "BMP") : Any();
}
