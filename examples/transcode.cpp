// velmora-transcode: a small host that turns media files into another. Read `transcode` first.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "velmora.h"

namespace {

constexpr char kUsage[] =
    R"(Usage: velmora-transcode [-i INPUT]... [--raw FOURCC:WxH@RATE] [--size WxH] [--rate RATE] [--fourcc CODE]
                         [--samplerate HZ] [--preset NAME] [--plugins FOLDER] [-y] -o OUTPUT

  -i INPUT               a file to read; without any, five seconds of a test signal
  --raw FOURCC:WxH@RATE  the first input holds raw frames of this form, such as I420:1920x1080@30000/1001
  --size WxH             the size of the output's pictures
  --rate RATE            its frame rate, such as 25, 29.97 or 30000/1001
  --fourcc CODE          its pixel format, such as UYVY
  --samplerate HZ        its sample rate
  --preset NAME          its format: by default "Uncompressed AVI" for a name that ends in .avi, else "RAW/YUV"
  --plugins FOLDER       loads the codec plug-ins of that folder
  -o OUTPUT              the file to write; "RAW/YUV" writes a .raw and a .wav file of that base name
  -y, --overwrite        replaces files that exist; without it, a job that would write one does not start

What is not given is taken from the inputs; a sound deeper than the output's format can be is written as deep as it
can. Where the preset changes the name, the files to be written are named first. Ctrl-C, SIGTERM or SIGHUP ends the
job and leaves a playable file; a second one ends the program at once and leaves the output incomplete.
The exit code is 0 on success, 1 when the job fails or is interrupted, 2 on wrong usage, and 3 when the output was
written but an input ended early, so that it holds less than was asked for.
)";

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInputEndedEarly = 3;

struct UsageError : std::runtime_error {
  using runtime_error::runtime_error;
};

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string preset;
  std::string plugins;
  // Parameters of the raw reader, and those of the encoders that replace the inputs' own.
  AnyDict raw;
  AnyDict video;
  AnyDict audio;
  bool overwrite = false;
  bool help = false;
};

// The command line.

int parseCount(const std::string& text) {
  const bool digits = !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(text) == 0) throw UsageError("'" + text + "' is not a positive number");
  return std::stoi(text);
}

std::pair<std::string, std::string> splitAt(const std::string& text, char separator) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) throw UsageError("'" + text + "' lacks a '" + separator + "'");
  return {text.substr(0, at), text.substr(at + 1)};
}

AnyDict parseSize(const std::string& text) {
  const auto [width, height] = splitAt(text, 'x');
  return AnyDict("width", parseCount(width), "height", parseCount(height));
}

OvFramerate parseRate(const std::string& text) {
  const auto inRange = [](double rate) { return rate >= 0.001 && rate <= 1e6; };
  const UsageError refusal("'" + text + "' is not a frame rate");
  if (text.find('/') != std::string::npos) {
    const auto [frames, seconds] = splitAt(text, '/');
    const OvRatio rate(parseCount(frames), parseCount(seconds));
    if (!inRange(rate.ratio())) throw refusal;
    return OvFramerate(rate);
  }
  char* end = nullptr;
  const double rate = std::strtod(text.c_str(), &end);
  if (*end || !inRange(rate)) throw refusal;
  return OvFramerate(rate);
}

uint32_t parseFourCC(const std::string& text) {
  if (text.size() != 4) throw UsageError("'" + text + "' is not a code of four characters");
  return ovFourCCFromText(text);
}

AnyDict parseRawFormat(const std::string& text) {
  const auto [fourcc, rest] = splitAt(text, ':');
  const auto [size, rate] = splitAt(rest, '@');
  AnyDict format("FOURCC", parseFourCC(fourcc), "framerate", parseRate(rate));
  format.update(parseSize(size));
  return format;
}

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (auto next = arguments.begin(); next != arguments.end();) {
    const std::string& name = *next++;
    const auto value = [&] { return next != arguments.end() ? *next++ : throw UsageError(name + " needs a value"); };
    if (name == "--help" || name == "-h") {
      options.help = true;
      return options;
    } else if (name == "-i") {
      options.inputs.push_back(value());
    } else if (name == "-o") {
      options.output = value();
    } else if (name == "--raw") {
      options.raw = parseRawFormat(value());
    } else if (name == "--size") {
      options.video.update(parseSize(value()));
    } else if (name == "--rate") {
      options.video.set("framerate", parseRate(value()));
    } else if (name == "--fourcc") {
      options.video.set("type", parseFourCC(value()));
    } else if (name == "--samplerate") {
      options.audio.set("samplerate", parseCount(value()));
    } else if (name == "--preset") {
      options.preset = value();
    } else if (name == "--plugins") {
      options.plugins = value();
    } else if (name == "-y" || name == "--overwrite") {
      options.overwrite = true;
    } else {
      throw UsageError("unknown option " + name);
    }
  }
  if (options.output.empty()) throw UsageError("no output is named");
  if (!options.raw.empty() && options.inputs.empty()) throw UsageError("--raw needs an input");
  if (options.preset.empty())
    options.preset = OvFile::getExt(options.output, true) == "avi" ? "Uncompressed AVI" : "RAW/YUV";
  return options;
}

// The job.

void require(bool condition, const std::string& reason) {
  if (!condition) throw std::runtime_error(reason);
}

// With the reason, when the library gave one.
std::string cannotOpen(const std::string& file, const std::string& reason, const char* form) {
  return "cannot open " + file + form + (reason.empty() ? "" : ": " + reason);
}

// The texts of a message buffer's messages of one level, oldest first.
std::vector<std::string> messagesOfType(const OvLogBuffer& buffer, int type) {
  AnyVector messages;
  buffer.getAll(messages);
  std::vector<std::string> texts;
  for (const Any& message : messages) {
    if (message.asDict().getInt32("type") == type) texts.push_back(message.asDict()["text"].utf8());
  }
  return texts;
}

// The first error that the message buffer got after it had counted `errorsBefore` of them, if it still holds it. The
// buffer keeps only its newest messages, so an error's place moves as others come; the count of errors does not.
std::optional<std::string> firstErrorAfter(int errorsBefore) {
  // The messages and the count as they were at one moment.
  const OvLogBuffer now(*ov_log());
  const std::vector<std::string> errors = messagesOfType(now, OV_LOG_ERROR);
  const int later = now.nrErrors() - errorsBefore;
  if (later <= 0 || later > static_cast<int>(errors.size())) return std::nullopt;
  return errors[errors.size() - later];
}

// A decoder that refuses a file, or a filter that refuses a size or a rate, says why only in the debug log, so that is
// watched while the files are opened and while the job runs. Lines that the job's other threads log are not about the
// refusal.
class RefusalWatch final : public OvLogBase {
 public:
  RefusalWatch()
      : _previous(ov_dbg()->logger()), _opener(std::this_thread::get_id()), _errorsBefore(ov_log()->nrErrors()) {
    ov_dbg()->setLogger(this);
  }
  ~RefusalWatch() override { ov_dbg()->setLogger(_previous); }
  RefusalWatch(const RefusalWatch&) = delete;
  RefusalWatch& operator=(const RefusalWatch&) = delete;

  void logs(int level, const char16_t* line) override {
    if (_previous) _previous->logs(level, line);
    // Only the opening thread writes the reason, and only it reads it.
    if (level == OV_LOG_ERROR && std::this_thread::get_id() == _opener && _first.empty()) _first = Any(line).utf8();
  }

  // The first error that the message buffer got meanwhile, which the importer of the file's kind writes there. Else,
  // also when so many messages came after it that the buffer no longer holds it, the first of the debug log, without
  // its time stamp, and without the name and code of the codec that gave it
  // ("0:00:00.012 [WAV file import] WAV format not supported (-15)").
  std::string reason() const {
    if (std::optional<std::string> first = firstErrorAfter(_errorsBefore)) return *std::move(first);
    std::string text = _first;
    text.erase(0, std::min(text.find(' '), text.size() - 1) + 1);
    if (const size_t end = text.find("] "); text.starts_with('[') && end != std::string::npos) {
      text.erase(0, end + 2);
      if (const size_t code = text.rfind(" (-"); code != std::string::npos && text.ends_with(')')) text.erase(code);
    }
    return text;
  }

 private:
  OvLogBase* _previous;
  const std::thread::id _opener;
  const int _errorsBefore;
  std::string _first;
};

CodecPtr<OvDecodePipe> openTestSignal() {
  GeneratorVParams video;
  video.duration = MediaTime(5.0, OV_TIMESCALE);
  video.framerate = OvFramerate::f25p();
  video.width = 640;
  video.height = 360;
  GeneratorAParams audio;
  audio.duration = video.duration;
  CodecPtr<OvDecodePipe> generator(OvTestGenerator::create(&video, &audio));
  require(generator && generator->open() == OV_OK, "cannot start the test generator");
  return generator;
}

CodecPtr<OvDecodePipe> openRawFrames(const std::string& file, const AnyDict& format) {
  // A raw file does not say what it holds, so the factory never chooses this reader.
  CodecPtr<OvDecodePipe> reader = createCodec<OvDecodePipe>("rawdec");
  reader->setParam("filename", file);
  const std::string refusal = "cannot read raw frames of this pixel format and size";
  try {
    for (const auto& [name, value] : format) {
      const bool taken = reader->setParam(name.c_str(), value) == OV_OK;
      require(taken, *reader->errorDesc() ? refusal + ": " + reader->errorDesc() : refusal);
    }
  } catch (const OvException&) {
    throw std::runtime_error(refusal);
  }
  if (reader->open() != OV_OK) reader.reset();
  return reader;
}

// Decoders are chosen by the extension, and without one only those that take any name are tried.
std::string whyNoDecoder(const std::string& file, const RefusalWatch& refusal) {
  if (OvFile::isDir(file)) return "it is a folder";
  if (!OvFile::getExt(file) && ov_registry()->decoders(" ").empty()) {
    return "its name has no extension, which would tell its format";
  }
  return refusal.reason();
}

std::vector<CodecPtr<OvDecodePipe>> openInputs(const Options& options) {
  std::vector<CodecPtr<OvDecodePipe>> inputs;
  for (const std::string& file : options.inputs) {
    const bool isRaw = inputs.empty() && !options.raw.empty();
    const RefusalWatch refusal;
    inputs.push_back(isRaw ? openRawFrames(file, options.raw) : CodecPtr<OvDecodePipe>(OvDecFactory::decodePipe(file)));
    if (inputs.back()) continue;
    throw std::runtime_error(isRaw ? cannotOpen(file, refusal.reason(), " as raw frames")
                                   : cannotOpen(file, whyNoDecoder(file, refusal), ""));
  }
  if (inputs.empty()) inputs.push_back(openTestSignal());
  return inputs;
}

CodecPtr<OvEncodePipe> createOutput(const Options& options) {
  const int preset = ovPresetMgr()->builtinPresets().indexOf(options.preset.c_str());
  const Any known = ovPresetMgr()->builtinPresets().getNames().join(", ");
  require(preset >= 0, "there is no preset '" + options.preset + "', only " + known.utf8());
  CodecPtr<OvEncodePipe> output(OvEncodePipe::create());
  require(output && output->applyPreset(preset) == OV_OK, "cannot apply the preset '" + options.preset + "'");
  output->setFilename(options.output);
  return output;
}

// The encoder's name for a pixel format, if it writes that format.
std::optional<uint32_t> findPixelFormat(const OvCodec& encoder, uint32_t wanted) {
  const Any allowed = encoder.getParam("allowedTypes");
  for (const Any& entry : allowed.asVector()) {
    const uint32_t fourcc = entry.asDict().getInt32("type");
    if (OvUtil::equalFcc(fourcc, wanted)) return fourcc;
  }
  return std::nullopt;
}

AnyDict videoFormat(const OvDecodePipe& input, int stream, const OvCodec& encoder, const AnyDict& wishes) {
  AnyDict format;
  for (const char* name : {"width", "height", "framerate", "frameAspect"})
    format.set(name, input.getVideoParam(stream, name));
  format.update(wishes);
  // The raw reader unpacks some formats, and only this parameter tells what the file holds.
  for (const Any& wanted : {wishes["type"], input.getParam("extendedFOURCC"), input.getVideoParam(stream, "FOURCC")}) {
    if (!wanted.isInt32()) continue;
    const std::optional<uint32_t> fourcc = findPixelFormat(encoder, wanted.asInt32());
    require(fourcc || !wishes.contains("type"), "the preset cannot write " + ovFourCCText(wanted.asInt32()));
    if (!fourcc) continue;
    format.set("type", *fourcc);
    break;
  }
  return format;
}

AnyDict audioFormat(const OvDecodePipe& input, int stream, const AnyDict& wishes) {
  AnyDict format;
  for (const char* name : {"samplerate", "channels"}) format.set(name, input.getAudioParam(stream, name));
  format.update(wishes);
  return format;
}

// The depths of samples that encoders write, deepest first.
constexpr int kSampleDepths[] = {32, 24, 20, 16, 8};

// Gives the encoder the input's depth, or else the deepest below it that the encoder writes, and returns the depth
// taken; nothing when the input tells none.
std::optional<int> setSampleDepth(OvCodec& encoder, const Any& inputDepth) {
  if (!inputDepth.isNumber()) return std::nullopt;
  const int deepest = inputDepth.toInt32();
  if (encoder.setParam("bitsPerSample", deepest) == OV_OK) return deepest;
  for (const int depth : kSampleDepths) {
    if (depth < deepest && encoder.setParam("bitsPerSample", depth) == OV_OK) return depth;
  }
  throw std::runtime_error("the encoder refuses this bitsPerSample, " + std::to_string(deepest) + ", and all below it");
}

// The built-in frame-rate converter takes rates above the lowest and up to the highest; it stops a job that asks for
// more with an assertion that names only its own line, so a change of rate outside them is refused before the job.
constexpr double kLowestConvertedRate = 0.1;
constexpr double kHighestConvertedRate = 120;
constexpr double kSameRate = 0.001;  // Rates closer than this are not converted.

bool pluginConvertsRates() {
  for (int i = 0; const OvModule* module = ov_registry()->module(i); ++i) {
    const bool supplied = module->plugin() && module->plugin()->getAttr("filename") != "builtin";
    if (supplied && std::string_view(module->name()) == "frconvert") return true;
  }
  return false;
}

std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", rate);
  return text;
}

// Decoders give a rate as a frame rate or as a number.
std::optional<double> rateOf(const Any& value) {
  if (value.isFramerate()) return value.asFramerate().rate().ratio();
  if (value.isNumber()) return value.toDouble();
  return std::nullopt;
}

void requireConvertibleRate(const Any& from, const Any& to) {
  const std::optional<double> given = rateOf(from), wanted = rateOf(to);
  if (!given || !wanted) return;
  const double in = *given;
  const double out = *wanted;
  const auto convertible = [](double rate) { return rate > kLowestConvertedRate && rate <= kHighestConvertedRate; };
  if (std::abs(in - out) <= kSameRate || (convertible(in) && convertible(out)) || pluginConvertsRates()) return;
  throw std::runtime_error("cannot change the frame rate from " + rateText(in) + " to " + rateText(out) +
                           ": the frame rate converter takes rates above " + rateText(kLowestConvertedRate) +
                           " and up to " + rateText(kHighestConvertedRate) + " frames a second");
}

// Gives each stream of the input an encoder, and links the two. What the output keeps of less than the input gives
// goes to `notes`, for the summary.
void addStreams(OvTranscoder& transcoder, OvDecodePipe& input, int type, const Options& options, AnyVector& notes) {
  OvEncodePipe& output = *transcoder.encoder();
  for (int from = 0; from < input.nrStreams(type); ++from) {
    const int to = output.addStream(type);
    require(to >= 0, output.errorDesc());
    OvCodec& encoder = *output.encoder(type, to);
    const AnyDict format = type == OV_STREAM_VIDEO ? videoFormat(input, from, encoder, options.video)
                                                   : audioFormat(input, from, options.audio);
    if (type == OV_STREAM_VIDEO) requireConvertibleRate(input.getVideoParam(from, "framerate"), format["framerate"]);
    for (const auto& [name, value] : format) {
      if (value.isValid()) require(encoder.setParam(name.c_str(), value) == OV_OK, "the encoder refuses this " + name);
    }
    if (type == OV_STREAM_AUDIO) {
      const Any given = input.getAudioParam(from, "bitsPerSample");
      const std::optional<int> depth = setSampleDepth(encoder, given);
      if (depth && *depth != given.toInt32()) {
        notes.append(ovFormat("its sound in %d bits a sample, of the input's %d", *depth, given.toInt32()));
      }
    }
    const int link = transcoder.link(&input, type, from, to);
    require(link >= 0, transcoder.errorDesc());
  }
}

// The handler may run on any of the job's threads, so the flag is an atomic that needs no lock.
std::atomic<bool> interrupted{false};

// The first signal asks the job to end, which closes the output as it stands. A second ends the host at once, for a job
// that does not get to its next round, such as one held up in a codec.
void onSignal(int) {
  if (!interrupted.exchange(true)) return;
  static constexpr char kMessage[] = "velmora-transcode: interrupted again; the output is incomplete\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(kExitFailure);
}

class ConsoleTranscoder final : public OvTranscoder {
 public:
  ~ConsoleTranscoder() override { stop(); }

  int cbProgress(double progress) override {
    if (_onTerminal) std::fprintf(stderr, "\r%3.0f%%", 100 * progress);
    return 0;
  }
  int cbProcess() override { return interrupted.load() ? 1 : 0; }
  int cbDone(int code) override {
    if (_onTerminal) std::fputs("\r    \r", stderr);
    stopped = code == OV_TRANSCODE_STOPPED;
    return 0;
  }

  bool stopped = false;

 private:
  const bool _onTerminal = isatty(STDERR_FILENO);
};

// The transcoder says which stage failed; the first error message, its code or the first error of the debug log often
// tells why.
std::string describeFailure(const OvTranscoder& transcoder, const RefusalWatch& refusal) {
  const std::string stage = transcoder.errorDesc();
  if (const std::optional<std::string> first = firstErrorAfter(0)) return stage + ": " + *first;
  if (transcoder.errorCode() == OV_ERR_FILE_WRITE) return "cannot write the output: " + stage;
  const std::string reason = refusal.reason();
  return reason.empty() || reason == stage ? stage : stage + ": " + reason;
}

// The files that the job writes: those that a muxer of several lists, one for each channel where they go apart, or
// else the pipe's one file.
AnyVector outputFiles(const OvEncodePipe& output) {
  for (const char* list : {"_writtenFiles", "filenames"}) {
    const Any names = output.muxer() ? output.muxer()->getParam(list) : Any();
    if (names.isVector() && !names.asVector().empty()) return names.asVector();
  }
  return AnyVector(output.getFilename());
}

// A decoder keeps the error of a read that failed, such as at the end of a file that holds less than its header says,
// while the job goes on with what there is.
bool endedEarly(const OvDecodePipe& input) {
  const int error = input.errorCode();
  return error != OV_OK && error != OV_WARNINGS && error != OV_ERR_END_OF_STREAM;
}

// Such as an input that ends early: the library keeps what there is, and says what is missing. Once, at the end, also
// of a job that failed or never started.
void printWarnings() {
  for (const std::string& warning : messagesOfType(*ov_log(), OV_LOG_WARNING)) {
    std::fprintf(stderr, "velmora-transcode: warning: %s\n", warning.c_str());
  }
}

// Returns the exit code of a job that wrote its output.
int transcode(const Options& options) {
  if (!options.plugins.empty()) {
    require(ov_registry()->scanFolder(options.plugins) == OV_OK, "there are no plug-ins in " + options.plugins);
  }
  ovPresetMgr()->update();

  // The transcoder refers to the decoders and to the encode pipe, so it is made last and goes first.
  const std::vector<CodecPtr<OvDecodePipe>> inputs = openInputs(options);
  const CodecPtr<OvEncodePipe> output = createOutput(options);
  ConsoleTranscoder transcoder;
  transcoder.setEncoder(output.get());
  AnyVector notes;
  for (const int type : {OV_STREAM_VIDEO, OV_STREAM_AUDIO}) {
    for (const auto& input : inputs) addStreams(transcoder, *input, type, options, notes);
  }

  // Nothing that the user has is replaced unless asked, as a name that the preset changed may hide.
  const AnyVector files = outputFiles(*output);
  if (files.size() != 1 || files[0].utf8() != options.output) {
    std::printf("Writing %s\n", files.join(" and ").utf8().c_str());
  }
  std::fflush(stdout);
  for (const Any& file : files) {
    require(options.overwrite || !(OvFile::isFile(file) || OvFile::isDir(file)),
            file.utf8() + " exists; -y or --overwrite replaces it");
  }

  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free atomic");
  // Service managers, `timeout` and `kill` stop a job with SIGTERM, and a closed terminal sends SIGHUP.
  // A signal that the host was started to ignore, as `nohup` does with SIGHUP, stays ignored.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    std::signal(signal, onSignal);
  }
  const RefusalWatch refusal;
  const int status = transcoder.transcode(true);
  if (status != OV_OK) throw std::runtime_error(describeFailure(transcoder, refusal));
  require(!transcoder.stopped, "interrupted; the output is incomplete");

  const std::string summary = files.join(" and ").utf8() + (notes.empty() ? "" : ", " + notes.join(", ").utf8());
  std::printf("Wrote %s\n", summary.c_str());
  return std::ranges::any_of(inputs, [](const auto& input) { return endedEarly(*input); }) ? kExitInputEndedEarly : 0;
}

int fail(std::string reason, int exitCode) {
  printWarnings();
  std::ranges::replace(reason, '\n', ' ');
  std::fprintf(stderr, "velmora-transcode: %s\n", reason.c_str());
  return exitCode;
}

int run(const std::vector<std::string>& arguments) {
  try {
    const Options options = parseOptions(arguments);
    if (options.help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const int exitCode = transcode(options);
    printWarnings();
    return exitCode;
  } catch (const UsageError& error) {
    return fail(error.what() + std::string("; see --help"), kExitUsage);
  } catch (const std::exception& error) {
    return fail(error.what(), kExitFailure);
  } catch (const OvException& error) {
    return fail(error.what(), kExitFailure);
  } catch (...) {
    // Such as what a plug-in throws that is neither the library's nor a standard exception.
    return fail("an exception of unknown type ended the program", kExitFailure);
  }
}

}  // namespace

int main(int argc, char** argv) {
  init_wrapper();
  const int exitCode = run({argv + 1, argv + argc});
  cleanup_wrapper();
  return exitCode;
}
