/*
 * Turns SCC files for one or both caption fields into captions per frame. open parses each named
 * file into a CaptionField, settles on one frame rate and publishes the stream. From then on
 * readFrame and seekToFrame gather the pairs that fall into the time of one frame in _output, and
 * readMeta hands out what was gathered. File names take effect at the next open, while the offset
 * needs a stream that open has made.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <string_view>
#include <vector>

#include "builtin/module_factories.h"
#include "core/base/dbg_log.h"
#include "core/base/detail/arithmetic.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/log_buffer.h"
#include "core/captions/cc_data.h"
#include "core/codec/base_decode_pipe.h"

namespace {

/// Each is an index too.
constexpr int kFields[] = {OV_CC_608_FIELD_1, OV_CC_608_FIELD_2};
constexpr const char* kFileKeys[] = {"filenameField1", "filenameField2"};

bool namesFile(const Any& name) { return name.isText() && OvFile::isFile(name); }

/// The captions of one file, which need not be in the order of time.
class CaptionField {
 public:
  /// Guesses the rate unless one is given. A name that is no file leaves the field empty.
  int read(const Any& file, int field, const OvFramerate* givenRate) {
    // Not an error, so that one field can be imported alone; open finds out through chooseRate
    // when neither has captions.
    if (!namesFile(file)) return OV_OK;
    if (givenRate) _rate = *givenRate;
    const bool dropFrame = _rate.df();
    const std::string name = file.utf8();
    // With a given rate readScc is told not to guess and gets that rate's drop-frame flag;
    // otherwise it guesses, and _rate holds what it found.
    if (_pairs.readScc(file, field, !givenRate, _rate, givenRate ? &dropFrame : nullptr) != OV_OK) {
      ov_dbg()->error("Failed to open field %d scc file %s", field + 1, name.c_str());
      return OV_ERR_FILE_READ;
    }
    if (_pairs.empty()) {
      ov_dbg()->info("Opened empty field %d scc file %s.", field + 1, name.c_str());
    } else {
      ov_dbg()->info("Opened field %d scc file %s, fr detected as %s", field + 1, name.c_str(),
                     _rate.desc(true, true).asString());
    }
    _byTime.resize(_pairs.count());
    std::iota(_byTime.begin(), _byTime.end(), 0);
    // Sorts indices and leaves the pairs in file order. The sort must be stable, or pairs with
    // equal times could come out in another order than the file has them.
    std::ranges::stable_sort(_byTime, {}, [this](int index) { return _timeOf(index); });
    return OV_OK;
  }

  /// Appends the pairs from `from` up to, but not including, `to`.
  void collect(const MediaTime& from, const MediaTime& to, OvCcData& out) const {
    // The binary search relies on the order made in read. As the end is excluded, neighbouring
    // frames do not share a pair: at 25 fps frame 10 covers 0.40 to 0.44 s, and a pair at 0.44
    // goes to frame 11.
    auto next = std::ranges::lower_bound(_byTime, from, {}, [this](int index) { return _timeOf(index); });
    for (; next != _byTime.end() && _timeOf(*next) < to; ++next) out.append(*_pairs.at(*next));
  }

  const OvCcData& pairs() const { return _pairs; }
  const OvFramerate& rate() const { return _rate; }

 private:
  MediaTime _timeOf(int index) const { return _pairs.at(index)->time; }

  OvCcData _pairs;
  std::vector<int> _byTime;
  OvFramerate _rate;
};

struct CCStream final : DPipeStream {
  CCStream() : DPipeStream(OV_STREAM_SUBPIC) {}

  /// Takes the highest rate of the fields that have captions; false when neither has.
  bool chooseRate() {
    const auto& [first, second] = fields;
    if (first.pairs().empty() && second.pairs().empty()) return false;
    // The rate of an empty field has no say. With captions at 25 in the first and at 30 in the
    // second, the result is 30.
    rate = first.pairs().empty() ? second.rate() : first.rate();
    if (!second.pairs().empty() && second.rate() != rate) {
      ov_log()->warning("Detected framerates differ, using higher one");
      if (second.rate().rate().ratio() > rate.rate().ratio()) rate = second.rate();
    }
    return true;
  }

  AnyDict inOut() const {
    AnyDict times;
    for (const int field : kFields) {
      const OvCcData& pairs = fields[field].pairs();
      times.set(ovFormat("inField%d", field + 1), pairs.empty() ? Any() : pairs.front()->time);
      times.set(ovFormat("outField%d", field + 1), pairs.empty() ? Any() : pairs.back()->time);
    }
    return times;
  }

  std::array<CaptionField, 2> fields;
  MediaTime offset;
  OvFramerate rate;
};

/// Hands out the captions of one or two SCC files, frame by frame and without end, through readMeta.
class SccDec final : public BaseDecodePipe {
 public:
  int init() override {
    // Drops a rate given earlier, so a rate has to be set after init.
    _rateGiven = false;
    return BaseDecodePipe::init();
  }

  int setParam(const char* name, const Any& value) override {
    const std::string_view key = name;
    if (key == "filenames") return _setFiles(value);
    if (key == "filename") {
      _splitFilename(value);
    } else if (key == kFileKeys[0] || key == kFileKeys[1]) {
      _setFile(key == kFileKeys[0] ? kFields[0] : kFields[1], value);
    } else if (key == "offset" && value.isMediaTime()) {
      _stream().offset = value.asMediaTime();
      _rewind();
    } else if (key == "framerate" && value.isFramerate()) {
      _setRate(value.asFramerate());
    } else {
      return BaseDecodePipe::setParam(name, value);
    }
    return OV_OK;
  }

  void getParam(const char* name, Any& value) const override {
    const std::string_view key = name;
    if (key == "filenames" || key == "_inputFiles") {
      value = AnyVector(_files[0], _files[1]);
    } else if (key == kFileKeys[0] || key == kFileKeys[1]) {
      value = _files[key == kFileKeys[0] ? kFields[0] : kFields[1]];
    } else if (key == "timeOffset") {
      value = _stream().offset;
    } else if (key == "framerate") {
      value = _stream().rate;
    } else if (key == "inOut") {
      value = _stream().inOut();
    } else {
      BaseDecodePipe::getParam(name, value);
    }
  }
  using OvCodec::getParam;

  int open() override {
    close();
    auto stream = std::make_unique<CCStream>();
    for (const int field : kFields) {
      const int status = stream->fields[field].read(_files[field], field, _rateGiven ? &_givenRate : nullptr);
      if (status != OV_OK) return status;
    }
    if (!stream->chooseRate()) {
      ov_dbg()->error("No input files found, exiting");
      return OV_ERR_FILE_READ;
    }
    // Handed over only after both files were read and a rate was found, so a failed open adds no
    // half-filled stream.
    _streams.push_back(std::move(stream));
    _output.clear();
    _rewind();
    return OvDecodePipe::open();
  }

  int readMeta(int, int, AnyDict& meta) override {
    meta.clear();
    return getState() == State::Open ? _output.store(meta) : OV_ERR_FAILED;
  }

  int seekToFrame(int64_t frame, int) override {
    if (const int status = checkState(State::Open, "seekToFrame")) return status;
    // Gathers at once, so readMeta already answers for this frame, and the flag makes the next
    // readFrame stay on it: after a seek to 100, two calls give 100 and 101.
    _read(saturateTo<int>(frame));
    _seeked = true;
    return OV_OK;
  }

  int readFrame(int) override {
    if (const int status = checkState(State::Open, "readFrame")) return status;
    if (!_seeked) _read(_frame + 1);
    _seeked = false;
    return OV_OK;
  }

 private:
  CCStream& _stream() const {
    OV_ASSERT(!_streams.empty());
    return static_cast<CCStream&>(*_streams.front());
  }

  void _setFile(int field, const Any& name) {
    _files[field] = name;
    _filename = Any::strcat(Any::strcat(_files[0], ","), _files[1]);
  }

  /// The two names, and perhaps a frame rate as the last element.
  int _setFiles(const Any& value) {
    if (!value.isVector()) return OV_ERR_FAILED;
    const AnyVector& list = value.asVector();
    _files.fill("");
    if (list.empty()) return OV_OK;
    // An element that is not text counts as no file, so a list of one name and a rate works: the
    // rate in second place leaves field 2 empty.
    for (const int field : kFields) _setFile(field, list[field].isText() ? list[field] : "");
    // A list without a rate cancels one given earlier, and open goes back to guessing.
    _rateGiven = list.back().isFramerate();
    if (_rateGiven) _givenRate = list.back().asFramerate();
    return OV_OK;
  }

  void _splitFilename(const Any& value) {
    // The whole value is tried as a file first, so an existing file with a comma in its name is
    // not split.
    const AnyVector parts = value.isText() && !namesFile(value) ? value.split(",") : AnyVector();
    if (parts.size() < 2) {
      _files = {value, Any()};
    } else {
      // A first part shorter than two characters means no file: ",b.scc" sets field 2 alone.
      _files = {parts[0].size() >= 2 ? parts[0] : Any(), parts[1]};
    }
    _filename = value;
  }

  void _setRate(const OvFramerate& rate) {
    // Before there is a stream the rate steers the parsing; afterwards it only changes which time
    // a frame number stands for.
    if (_streams.empty()) {
      _givenRate = rate;
      _rateGiven = true;
    } else {
      _stream().rate = rate;
    }
    _rewind();
  }

  void _rewind() {
    _frame = -1;
    _seeked = false;
  }

  void _read(int64_t frame) {
    const CCStream& stream = _stream();
    const MediaTime offset(mulDiv(stream.offset.ticks(), OV_TIMESCALE, stream.offset.scale()), OV_TIMESCALE);
    const MediaTime start(frame, stream.rate, OV_TIMESCALE);
    // Computed from the next frame's number and not by adding a duration, so it equals that
    // frame's start and rounding neither loses nor doubles a pair.
    const MediaTime end(frame + 1, stream.rate, OV_TIMESCALE);
    _output.clear();
    for (const CaptionField& field : stream.fields) field.collect(start + offset, end + offset, _output);
    // Brings the times back to the stream's own clock. With an offset of 10 s at 25 fps, frame 50
    // collects from 12.00 to 12.04 s, and a pair at 12.02 leaves as 2.02.
    _output.shiftTimes(MediaTime() - offset);
    _frame = frame;
    if (!_output.empty()) {
      ov_dbg()->write("[read] %d, %f, %s", saturateTo<int>(frame), start.seconds(), _output.dbgDump().asString());
    }
  }

  std::array<Any, 2> _files;
  bool _rateGiven = false;
  OvFramerate _givenRate;
  int64_t _frame = -1;
  bool _seeked = false;
  OvCcData _output;
};

}  // namespace

OvCodec* createSccImporter() { return new SccDec; }
