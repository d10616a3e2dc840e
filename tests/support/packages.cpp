/*
 * Writes the files of small packages and reads their media back as plain numbers that a test can
 * compare. Media files are dictionaries stored as XML, while the playlist and asset map are
 * assembled from nested strings. The text given to xmlElement() is not escaped, so content may
 * itself be elements.
 */
#include "tests/support/packages.h"

#include "core/codec/factory.h"
#include "core/media/frame.h"
#include "core/xml/xml_parser.h"
#include "tests/plugin/signal.h"
#include "tests/support/pcm.h"

std::string writeMedia(const TempDir& dir, const std::string& name, const std::vector<AnyDict>& video,
                       const std::vector<AnyDict>& audio) {
  AnyDict content("videoStreams", AnyVector(), "audioStreams", AnyVector());
  for (const AnyDict& stream : video) content.ensureVector("videoStreams").append(stream);
  for (const AnyDict& stream : audio) content.ensureVector("audioStreams").append(stream);
  // Creates an empty file to get its path; the dictionary is then stored there.
  const std::string path = dir.write(name, "");
  OV_ASSERT(XmlParser::storeDict(path, content, "Media", Any()) == OV_OK);
  return path;
}

CodecPtr<OvDecodePipe> openSelected(const std::string& path) {
  CodecPtr<OvDecodePipe> decoder(OvDecFactory::decodePipe(path));
  for (const int type : OV_STREAM_TYPES) {
    // The null check is part of the loop condition, so a file that does not open skips selection
    // and returns null.
    for (int n = 0; decoder && n < decoder->nrStreams(type); ++n) OV_ASSERT(decoder->select(type, n) == OV_OK);
  }
  return decoder;
}

std::vector<int> readViews(OvDecodePipe& decoder, int stream) {
  if (const int status = decoder.readFrame(stream)) return {status};
  std::vector<int> positions;
  for (const OvFrame* view = decoder.getFramePtr(stream); view; view = view->nextView) {
    // Only the first byte of each view is looked at, as its distance from the signal's pixel at
    // position 0.
    positions.push_back(*view->plane() - testPixel(0));
  }
  return positions;
}

std::vector<int32_t> readChannel(OvDecodePipe& decoder, int count, int channel) {
  const int result = decoder.readSamples(count, 0);
  if (result < 0) return {result};
  // `result` is the number of samples read and may differ from `count`; the buffer has to agree
  // with it.
  OV_ASSERT(decoder.getAudioPtr(0)->count == result);
  return channelOf(*decoder.getAudioPtr(0), channel);
}

std::string xmlElement(const std::string& name, const std::string& content) {
  return '<' + name + '>' + content + "</" + name + '>';
}

std::string cplRange(int entryPoint, int duration) {
  return xmlElement("EntryPoint", std::to_string(entryPoint)) + xmlElement("Duration", std::to_string(duration));
}

std::string writeComposition(const TempDir& dir, const std::vector<std::vector<CplAsset>>& reels,
                             const std::string& header, const std::string& mapName) {
  int ids = 0;
  // Each call makes a new id, with the counter as twelve hexadecimal digits: the tenth ends in
  // 00000000000A. The blank and the line break around it are part of the element's text.
  const auto nextId = [&] { return xmlElement("Id", ovFormat(" urn:uuid:0A0B0C0D-0001-0002-0003-%012X\n", ++ids)); };
  const std::string head = nextId() + header;
  std::string reelList;
  std::string map;
  for (const std::vector<CplAsset>& reel : reels) {
    std::string assets;
    for (const CplAsset& asset : reel) {
      // Used twice below, in the reel and in the asset map, which is what ties an asset to its
      // path. Calling nextId() again for the map would break that tie. A path listed twice gets
      // two ids and two map entries.
      const std::string id = nextId();
      const std::string length = xmlElement("IntrinsicDuration", std::to_string(asset.intrinsicDuration));
      assets += xmlElement(asset.kind, id + xmlElement("EditRate", asset.editRate) + length + asset.more);
      map += xmlElement("Asset", id + xmlElement("ChunkList", xmlElement("Chunk", xmlElement("Path", asset.path))));
    }
    reelList += xmlElement("Reel", nextId() + xmlElement("AssetList", assets));
  }
  dir.write(mapName, xmlElement("AssetMap", xmlElement("AssetList", map)));
  return dir.write("cpl.xml", xmlElement("CompositionPlaylist", head + xmlElement("ReelList", reelList)));
}
