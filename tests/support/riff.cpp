#include "tests/support/riff.h"

#include <stdexcept>

#include "tests/support/files.h"

namespace {

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("Malformed RIFF file: " + what);
}

std::vector<RiffChunk> parseChunks(std::string_view file, size_t position, size_t end) {
  std::vector<RiffChunk> chunks;
  while (position < end) {
    require(end - position >= 8, "a chunk header is cut off");
    RiffChunk chunk{std::string(file.substr(position, 4)), position, {}, {}};
    const size_t size = numberAt(file, position + 4);
    const size_t start = position + 8;
    require(size <= end - start, chunk.id + " outgrows its list");
    if (chunk.id == "RIFF" || chunk.id == "LIST") {
      require(size >= 4, "a list has no type");
      chunk.id = file.substr(start, 4);
      chunk.children = parseChunks(file, start + 4, start + size);
    } else {
      chunk.data = file.substr(start, size);
    }
    chunks.push_back(std::move(chunk));
    // The last chunk may do without its pad byte.
    position = start + size + size % 2;
    require(size % 2 == 0 || position > end || file[position - 1] == 0, "a pad byte is not zero");
  }
  return chunks;
}

// Follows the two levels of a stream's index while it walks the "movi" lists.
class IndexWalker {
 public:
  IndexWalker(const RiffChunk& list, int number)
      : _super(list.child("indx").data), _stream{list.child("strh").data, list.child("strf").data, {}} {
    const std::string digits = "0" + std::to_string(number);
    _chunkId = digits + (isVideo() ? "dc" : "wb");
    _indexId = "ix" + digits;
    require(numberAt(_super, 0) == 4 && _super.substr(8, 4) == _chunkId, "the super index has a wrong header");
  }

  bool isVideo() const { return _stream.header.starts_with("vids"); }

  // False for a chunk of another stream.
  bool visit(const RiffChunk& chunk, const RiffChunk& movi) {
    if (chunk.id == _chunkId) _unlisted.push_back(&chunk);
    if (chunk.id == _indexId) _checkIndex(chunk, movi);
    return chunk.id == _chunkId || chunk.id == _indexId;
  }

  void endExtent() const { require(_unlisted.empty(), "chunks are missing from their extent's indexes"); }

  const AviStream& finish() const {
    require(numberAt(_super, 4) == uint64_t(_stream.indexes), "the super index lists other indexes");
    require(numberAt(_stream.header, 32) == _units, "the stream's length is wrong");
    return _stream;
  }

 private:
  void _checkIndex(const RiffChunk& index, const RiffChunk& movi) {
    require(numberAt(index.data, 0) == 0x01000002 && index.data.substr(8, 4) == _chunkId, "a wrong index header");
    require(!_unlisted.empty() && numberAt(index.data, 4) == _unlisted.size(), "an index has a wrong count");
    const uint64_t base = numberAt(index.data, 12, 8);
    require(base == movi.position, "an index has a wrong base");

    uint64_t units = 0;
    size_t entry = 24;
    for (const RiffChunk* chunk : _unlisted) {
      require(base + numberAt(index.data, entry) == chunk->position + 8, "an index entry misses its chunk");
      require(numberAt(index.data, entry + 4) == chunk->data.size(), "an index entry has a wrong size");
      entry += 8;
      units += isVideo() ? 1 : _samplesIn(*chunk);
      _stream.chunks.push_back(chunk->data);
    }
    _unlisted.clear();
    _units += units;

    entry = 24 + 16 * _stream.indexes++;
    require(numberAt(_super, entry, 8) == index.position, "a super index entry misses its index");
    require(numberAt(_super, entry + 8) == index.data.size() + 8, "a super index entry has a wrong size");
    require(numberAt(_super, entry + 12) == units, "a super index entry has a wrong duration");
  }

  uint64_t _samplesIn(const RiffChunk& chunk) const {
    const uint64_t sampleSize = numberAt(_stream.header, 44);
    require(sampleSize > 0 && chunk.data.size() % sampleSize == 0, "an audio chunk ends inside a sample");
    return chunk.data.size() / sampleSize;
  }

  std::string _super;
  AviStream _stream;
  std::string _chunkId;
  std::string _indexId;
  std::vector<const RiffChunk*> _unlisted;
  uint64_t _units = 0;
};

}  // namespace

std::string le16(uint16_t value) { return {char(value), char(value >> 8)}; }

std::string le32(uint32_t value) { return le16(value) + le16(value >> 16); }

uint64_t numberAt(std::string_view bytes, size_t offset, size_t width) {
  require(offset + width <= bytes.size(), "a field lies outside its chunk");
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t(uint8_t(bytes[offset + i])) << 8 * i;
  return value;
}

const RiffChunk& RiffChunk::child(std::string_view childId, int n) const {
  for (const RiffChunk& chunk : children) {
    if (chunk.id == childId && n-- == 0) return chunk;
  }
  throw std::runtime_error(id + " has no " + std::string(childId));
}

std::string RiffChunk::childIds() const {
  std::string ids;
  for (const RiffChunk& chunk : children) ids += (ids.empty() ? "" : " ") + chunk.id;
  return ids;
}

std::vector<RiffChunk> parseRiff(std::string_view file) {
  std::vector<RiffChunk> lists = parseChunks(file, 0, file.size());
  require(!lists.empty(), "it is empty");
  for (const RiffChunk& list : lists) require(file.substr(list.position, 4) == "RIFF", list.id + " is no RIFF list");
  return lists;
}

std::string AviStream::joined() const {
  std::string all;
  for (const std::string& chunk : chunks) all += chunk;
  return all;
}

AviFile readAvi(const std::string& path) {
  AviFile avi;
  avi.extents = parseRiff(readFile(path));
  const RiffChunk& headers = avi.extents[0].child("hdrl");
  avi.header = headers.child("avih").data;
  std::vector<IndexWalker> walkers;
  for (const RiffChunk& list : headers.children) {
    if (list.id == "strl") walkers.emplace_back(list, int(walkers.size()));
  }
  require(numberAt(avi.header, 24) == walkers.size(), "the number of streams is wrong");

  for (const RiffChunk& extent : avi.extents) {
    const bool isFirst = extent.position == 0;
    require(extent.id == (isFirst ? "AVI " : "AVIX"), "an extent has a wrong type");
    const RiffChunk& movi = extent.child("movi");
    uint64_t frames = 0;
    for (const RiffChunk& chunk : movi.children) {
      bool known = chunk.id == "JUNK";
      for (IndexWalker& walker : walkers) known = walker.visit(chunk, movi) || known;
      require(known, chunk.id + " belongs to no stream");
      frames += chunk.id.ends_with("dc");
    }
    for (const IndexWalker& walker : walkers) walker.endExtent();
    require(!isFirst || numberAt(avi.header, 16) == frames, "the frames of the first extent are miscounted");
  }

  for (const IndexWalker& walker : walkers) (walker.isVideo() ? avi.video : avi.audio) = walker.finish();
  require(numberAt(headers.child("odml").child("dmlh").data, 0) == (avi.video ? avi.video->chunks.size() : 0),
          "the frames of the file are miscounted");
  return avi;
}

WavFile readWav(const std::string& path) {
  const std::vector<RiffChunk> lists = parseRiff(readFile(path));
  require(lists.size() == 1 && lists[0].id == "WAVE", "it is no WAV file");
  const std::string& fields = lists[0].child("fmt ").data;
  const PcmFormat format{int(numberAt(fields, 2, 2)), int(numberAt(fields, 14, 2) / 8), int(numberAt(fields, 4))};
  const uint64_t blockAlign = format.channels * format.bytesPerSample;
  require(numberAt(fields, 12, 2) == blockAlign && numberAt(fields, 8) == blockAlign * format.sampleRate,
          "the format contradicts itself");
  return {format, lists[0].child("data").data};
}

std::string riffChunk(std::string_view id, std::string_view data) {
  return std::string(id) + le32(data.size()) + std::string(data) + std::string(data.size() % 2, '\0');
}

std::string wavFormatChunk(int channels, int sampleRate, int bits, std::optional<uint32_t> channelMask) {
  const int bytes = (bits + 7) / 8;
  std::string fields = le16(channelMask ? 0xFFFE : 1) + le16(channels) + le32(sampleRate) +
                       le32(sampleRate * channels * bytes) + le16(channels * bytes) +
                       le16(channelMask ? bytes * 8 : bits);
  if (channelMask) {
    const std::string pcmGuid = le32(1) + le16(0) + le16(0x10) + std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8);
    fields += le16(22) + le16(bits) + le32(*channelMask) + pcmGuid;
  }
  return riffChunk("fmt ", fields);
}

std::string wavOfChunks(std::string_view chunks) { return riffChunk("RIFF", "WAVE" + std::string(chunks)); }

std::string wavOf(const OvPcm& pcm) {
  return wavOfChunks(wavFormatChunk(pcm.channels, pcm.sampleRate, pcm.bytesPerSample * 8) +
                     riffChunk("data", pcmBytes(pcm)));
}
