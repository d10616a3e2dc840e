#pragma once

// Small packages for tests. Their media files are read by the test plug-in's "testmxf".

#include <string>
#include <vector>

#include "core/codec/codec_ptr.h"
#include "core/codec/decode_pipe.h"
#include "core/value/any_dict.h"
#include "tests/support/files.h"

/// Writes a media file with a stream for each dictionary, whose entries replace the defaults of "testdec", and returns
/// its path. Give each file an "origin" of its own, and its frames and samples tell where they come from.
std::string writeMedia(const TempDir& dir, const std::string& name, const std::vector<AnyDict>& video,
                       const std::vector<AnyDict>& audio = {});

/// The file as the decoder factory opens it, with every stream selected; null when it does not open.
CodecPtr<OvDecodePipe> openSelected(const std::string& path);

/// Reads a frame and gives the position in the test signal, below 220, of each view; a failure gives just its status.
std::vector<int> readViews(OvDecodePipe& decoder, int stream = 0);
/// Reads samples and gives one channel of them; a failure gives just its status.
std::vector<int32_t> readChannel(OvDecodePipe& decoder, int count, int channel = 0);

std::string xmlElement(const std::string& name, const std::string& content);

struct CplAsset {
  std::string kind;  ///< The name of the element.
  std::string path;  ///< As the asset map gives it.
  int intrinsicDuration;
  std::string more = "";  ///< Further elements.
  std::string editRate = "25 1";
};

/// The elements of an asset that plays only a part of its file.
std::string cplRange(int entryPoint, int duration);
/// Writes "cpl.xml", with `header` after its id, and the asset map; returns the playlist's path.
std::string writeComposition(const TempDir& dir, const std::vector<std::vector<CplAsset>>& reels,
                             const std::string& header = "", const std::string& mapName = "ASSETMAP.xml");
