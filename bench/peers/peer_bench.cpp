// The conversions that every host runs, timed side by side with the libraries that a user might pick instead:
// libswscale and zimg with their Lanczos filters, and libyuv, through their public interfaces. Each round times every
// program once, in turn, so that whatever else the machine does falls on all of them alike; the figure is the median
// of the rounds.
//
// Usage: velmora_peers [--rounds N] [--only TEXT] [--save FOLDER] [AVX3|AVX2|SSE4|SCALAR]
//   --only   runs the rows whose name contains TEXT
//   --save   writes the first frame of every program and row there as PNG, to compare by eye
//   and the instruction set that our kernels may use at most, if not the best that this processor has

extern "C" {
#include <libswscale/swscale.h>
}
#include <hwy/targets.h>
#include <libyuv.h>
#include <zimg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/library.h"
#include "core/media/frame.h"
#include "core/media/image.h"
#include "pixconv/sr_scaler.h"

namespace {

// The values index the tables in Picture::fourcc and swscaleFormat, so a new layout needs an entry
// at the same position in both.
enum class Layout { UYVY, YUYV, I420, BGR4 };

/// One picture in one buffer, laid out as SRScaler derives it: packed rows, or the Y, U and V planes in turn.
struct Picture {
  Layout layout;
  int width = 1920, height = 1080;

  uint32_t fourcc() const {
    constexpr uint32_t kFourCCs[] = {OV_FCC_UYVY, OV_FCC_YUYV, OV_FCC_I420, OV_FCC_BGR4};
    return kFourCCs[int(layout)];
  }
  bool planar() const { return layout == Layout::I420; }
  // Bytes from one row to the next, without padding. For planar pictures it is the stride of Y: a
  // width of 1920 gives 1920 for I420, 3840 for UYVY and 7680 for BGR4.
  int stride() const { return width * (planar() ? 1 : layout == Layout::BGR4 ? 4 : 2); }
  size_t lumaBytes() const { return size_t(stride()) * height; }
  // Each chroma plane has a quarter of the luma samples, which makes 2073600 * 3 / 2 = 3110400
  // bytes at 1080p. This and the halved chroma sizes need an even width and height.
  size_t bytes() const { return planar() ? lumaBytes() * 3 / 2 : lumaBytes(); }

  // The planes of I420.
  int chromaStride() const { return width / 2; }
  int planeStride(int i) const { return i == 0 ? stride() : chromaStride(); }
  int chromaHeight() const { return height / 2; }
  template <typename Byte>
  Byte* plane(Byte* data, int i) const {
    // Plane 2 of I420 at 1080p starts at 2073600 + 960 * 540 = 2592000. A packed picture has only
    // plane 0.
    return data + (i == 0 ? 0 : lumaBytes() + (i - 1) * size_t(chromaStride()) * chromaHeight());
  }
};

/// 64-byte aligned, as the 64-byte mode of zimg needs.
class Buffer {
 public:
  // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128.
  // size() still returns what was asked for.
  explicit Buffer(size_t size)
      : _data(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64))), _size(size) {
    std::memset(_data.get(), 0, _size);
  }
  uint8_t* data() const { return _data.get(); }
  size_t size() const { return _size; }

 private:
  // Memory from aligned_alloc must go back through free, not delete.
  struct Free {
    void operator()(uint8_t* data) const { std::free(data); }
  };
  std::unique_ptr<uint8_t, Free> _data;
  size_t _size;
};

struct Row {
  const char* name;
  Picture from, to;
  bool bt709Source = false;  ///< to a BT.601 destination; otherwise both sides are BT.601
  // Tell which peers take part in a row. There is no flag for swscale, since it runs in all of
  // them.
  bool zimg = false, libyuv = false;
};

const Row kRows[] = {
    {"UYVY to I420, 1080p", {Layout::UYVY}, {Layout::I420}, false, false, true},
    {"I420 to BGR4, 1080p", {Layout::I420}, {Layout::BGR4}, false, false, true},
    {"BGR4 to I420, 1080p", {Layout::BGR4}, {Layout::I420}, false, false, true},
    {"I420 2160p to 1080p", {Layout::I420, 3840, 2160}, {Layout::I420}, false, true},
    {"I420 1080p to 720p", {Layout::I420}, {Layout::I420, 1280, 720}, false, true},
    {"I420 720p to 1080p", {Layout::I420, 1280, 720}, {Layout::I420}, false, true},
    {"YUYV 1080p BT.709 to I420 720x576 BT.601", {Layout::YUYV}, {Layout::I420, 720, 576}, true},
};

// The order carries meaning. The peers stand together from kSwscale to kLibyuv, where several
// loops begin and end; the names below and the columns of the final table follow the same order;
// and kPrograms is the count.
enum Program { kCopy, kSwscale, kZimg, kLibyuv, kOurs1, kOurs8, kPrograms };
constexpr const char* kProgramNames[kPrograms] = {"copy", "swscale", "zimg", "libyuv", "ours, 1", "ours, 8"};

using Work = std::function<void()>;

// Does not return, so callers need no path for going on without a result.
void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

Work ours(const Row& row, int workers, const uint8_t* source, uint8_t* destination) {
  const uint32_t matrices = row.bt709Source ? OV_SRS_SOURCE_BT709 | OV_SRS_DESTINATION_BT601 : 0;
  // Capturing by value copies the whole row, not the reference to it. The two buffers are held
  // only as pointers and must outlive the work.
  return [=] {
    // Explicit strides keep RGB rows top-down, as the peers store them.
    if (!SRScaler(srsWorkers(workers), row.from.fourcc(), source, row.from.stride(), row.from.width, row.from.height,
                  row.to.fourcc(), destination, row.to.stride(), row.to.width, row.to.height, 0,
                  OV_SRS_QUALITY_BEST | matrices, nullptr, 0)) {
      fail("SRScaler refused a conversion");
    }
  };
}

AVPixelFormat swscaleFormat(Layout layout) {
  constexpr AVPixelFormat kFormats[] = {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV420P,
                                        AV_PIX_FMT_BGRA};  // BGRA: the bytes B, G, R, A, as BGR4
  return kFormats[int(layout)];
}

// libswscale takes arrays of four planes; those that a layout does not use stay null with a stride
// of 0.
struct SwsPlanes {
  uint8_t* data[4] = {};
  int stride[4] = {};
};

SwsPlanes swscalePlanes(const Picture& picture, const uint8_t* data) {
  SwsPlanes planes;
  // Source and destination share this type, so the const has to go; sws_scale only reads from its
  // source.
  auto* bytes = const_cast<uint8_t*>(data);
  for (int i = 0; i < (picture.planar() ? 3 : 1); ++i) {
    planes.data[i] = picture.plane(bytes, i);
    planes.stride[i] = picture.planeStride(i);
  }
  return planes;
}

Work swscale(const Row& row, const uint8_t* source, uint8_t* destination) {
  // The context is made once, outside the timed work. It is a shared pointer because std::function
  // needs a closure that can be copied, and the last copy frees it.
  const std::shared_ptr<SwsContext> context(
      sws_getContext(row.from.width, row.from.height, swscaleFormat(row.from.layout), row.to.width, row.to.height,
                     swscaleFormat(row.to.layout), SWS_LANCZOS, nullptr, nullptr, nullptr),
      sws_freeContext);
  if (!context) fail("libswscale refused a conversion");
  if (row.bt709Source) {
    int* unused;
    int sourceRange, destinationRange, brightness, contrast, saturation;
    // The current settings are read first so that the call below can hand back ranges, brightness,
    // contrast and saturation unchanged and replace only the two matrices.
    sws_getColorspaceDetails(context.get(), &unused, &sourceRange, &unused, &destinationRange, &brightness, &contrast,
                             &saturation);
    sws_setColorspaceDetails(context.get(), sws_getCoefficients(SWS_CS_ITU709), sourceRange,
                             sws_getCoefficients(SWS_CS_ITU601), destinationRange, brightness, contrast, saturation);
  }
  const SwsPlanes from = swscalePlanes(row.from, source), to = swscalePlanes(row.to, destination);
  // Passes the picture as a single slice that begins at row 0 and has its full height.
  return [=] { sws_scale(context.get(), from.data, from.stride, 0, row.from.height, to.data, to.stride); };
}

/// Only planar I420 to I420 of another size.
Work zimg(const Row& row, const uint8_t* source, uint8_t* destination) {
  // Both sides get the same colour description and differ only in size, so the graph has nothing
  // to do but resize.
  const auto format = [](const Picture& picture) {
    zimg_image_format format;
    zimg_image_format_default(&format, ZIMG_API_VERSION);
    format.width = picture.width;
    format.height = picture.height;
    format.pixel_type = ZIMG_PIXEL_BYTE;
    // These are powers of two: 1 halves the chroma in that direction, 0 would keep it whole.
    format.subsample_w = format.subsample_h = 1;
    format.color_family = ZIMG_COLOR_YUV;
    format.matrix_coefficients = ZIMG_MATRIX_BT470_BG;
    format.pixel_range = ZIMG_RANGE_LIMITED;
    format.chroma_location = ZIMG_CHROMA_CENTER;
    return format;
  };
  const zimg_image_format from = format(row.from), to = format(row.to);
  zimg_graph_builder_params params;
  zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
  params.resample_filter = params.resample_filter_uv = ZIMG_RESIZE_LANCZOS;
  params.cpu_type = ZIMG_CPU_AUTO_64B;
  const std::shared_ptr<zimg_filter_graph> graph(zimg_filter_graph_build(&from, &to, &params), zimg_filter_graph_free);
  size_t tmpBytes = 0;
  // The graph is tested first, as its scratch size can only be asked for when it exists.
  if (!graph || zimg_filter_graph_get_tmp_size(graph.get(), &tmpBytes) != ZIMG_ERROR_SUCCESS)
    fail("zimg refused a conversion");
  // The scratch memory is allocated here, not in the timed call, and is shared by all copies of
  // the work, which therefore must not run at the same time.
  const auto tmp = std::make_shared<Buffer>(tmpBytes);
  zimg_image_buffer_const in = {ZIMG_API_VERSION, {}};
  zimg_image_buffer out = {ZIMG_API_VERSION, {}};
  for (int i = 0; i < 3; ++i) {
    // The 64-byte mode asks for aligned strides and plane starts too, not just an aligned buffer.
    // The sizes in kRows provide that: at 1280 x 720 the chroma stride is 640 = 10 * 64 and U
    // starts at 921600 = 14400 * 64. A new zimg row has to keep to this. ZIMG_BUFFER_MAX says that
    // the whole plane is in memory, not a ring of a few lines.
    in.plane[i] = {row.from.plane(source, i), row.from.planeStride(i), ZIMG_BUFFER_MAX};
    out.plane[i] = {row.to.plane(destination, i), row.to.planeStride(i), ZIMG_BUFFER_MAX};
  }
  return [=] {
    if (zimg_filter_graph_process(graph.get(), &in, &out, tmp->data(), nullptr, nullptr, nullptr, nullptr) !=
        ZIMG_ERROR_SUCCESS) {
      fail("zimg failed");
    }
  };
}

/// libyuv's "ARGB" is a 32-bit word of A, R, G, B from the top, which is stored B, G, R, A: our BGR4.
Work libyuv(const Row& row, const uint8_t* source, uint8_t* destination) {
  // The function is chosen by the source layout alone, and the width and height are those of the
  // source. A row may therefore set its libyuv flag only if both pictures have the same size and
  // the pair is one of the three below.
  const Picture &from = row.from, &to = row.to;
  uint8_t* const y = to.plane(destination, 0);
  uint8_t* const u = to.plane(destination, 1);
  uint8_t* const v = to.plane(destination, 2);
  const int w = from.width, h = from.height, c = to.chromaStride();
  switch (from.layout) {
    case Layout::UYVY:
      return [=] { libyuv::UYVYToI420(source, from.stride(), y, to.stride(), u, c, v, c, w, h); };
    case Layout::BGR4:
      return [=] { libyuv::ARGBToI420(source, from.stride(), y, to.stride(), u, c, v, c, w, h); };
    // Stands for I420 to BGR4, the remaining pair that kRows marks for libyuv.
    default:
      return [=] {
        libyuv::I420ToARGB(from.plane(source, 0), from.stride(), from.plane(source, 1), from.chromaStride(),
                           from.plane(source, 2), from.chromaStride(), destination, to.stride(), w, h);
      };
  }
}

/// Smooth colours with a grid of thin lines, so that a wrong matrix, order of bytes or shift shows, and differences
/// of filters stay small. Made as BGR4 and brought to the source format by us.
void drawSource(const Row& row, uint8_t* source) {
  // As large as the source picture, so bringing it to the source format involves no scaling.
  const Picture rgb = {Layout::BGR4, row.from.width, row.from.height};
  Buffer pixels(rgb.bytes());
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      const double u = double(x) / rgb.width, v = double(y) / rgb.height;
      // A pixel belongs to a line when the next one falls into another cell of the 24 by 16 grid.
      // At a width of 1920 a cell is 80 pixels wide: 79 * 24 / 1920 is 0 and 80 * 24 / 1920 is 1,
      // so column 79 is drawn.
      const bool line =
          (x * 24 / rgb.width != (x + 1) * 24 / rgb.width) || (y * 16 / rgb.height != (y + 1) * 16 / rgb.height);
      // The cosine is brought into the range 0 to 1. The vertical distance is scaled by height /
      // width, so that the rings are circles and not ellipses.
      const double ring = 0.5 + 0.5 * std::cos(40 * std::hypot(u - 0.5, (v - 0.5) * rgb.height / rgb.width));
      uint8_t* pixel = pixels.data() + size_t(y) * rgb.stride() + 4 * x;
      // Blue carries the rings, green grows downwards and red to the right, so swapped channels or
      // a flipped picture can be told by eye.
      pixel[0] = line ? 255 : uint8_t(255 * ring);
      pixel[1] = line ? 255 : uint8_t(255 * v);
      pixel[2] = line ? 255 : uint8_t(255 * u);
      pixel[3] = 255;
    }
  }
  if (row.from.layout == Layout::BGR4) {
    std::memcpy(source, pixels.data(), rgb.bytes());
    return;
  }
  // For a BT.709 row the source must really be encoded with that matrix, or all programs would
  // decode it with the wrong one.
  if (!SRScaler(0, rgb.fourcc(), pixels.data(), rgb.stride(), rgb.width, rgb.height, row.from.fourcc(), source,
                row.from.stride(), row.from.width, row.from.height, 0,
                OV_SRS_QUALITY_BEST | (row.bt709Source ? OV_SRS_DESTINATION_BT709 : 0), nullptr, 0)) {
    fail("SRScaler could not make the source");
  }
}

/// Mean and largest difference of a sample; the alpha of BGR4 is left out.
std::pair<double, int> difference(const Picture& picture, const uint8_t* a, const uint8_t* b) {
  double sum = 0;
  int largest = 0;
  size_t count = 0;
  for (size_t i = 0; i < picture.bytes(); ++i) {
    // Alpha is the last of each four bytes, at 3, 7, 11 and so on.
    if (picture.layout == Layout::BGR4 && i % 4 == 3) continue;
    // The bytes are widened to int before the subtraction, so 10 - 20 gives 10 and does not wrap.
    const int d = std::abs(a[i] - b[i]);
    sum += d;
    largest = std::max(largest, d);
    ++count;
  }
  return {sum / count, largest};
}

void save(const std::string& folder, const Row& row, int program, const uint8_t* data) {
  OvFrame frame;
  frame.init(OV_FCC_BGR4, row.to.width, row.to.height);
  // No matrix is named, since the destinations in kRows that are not RGB are all BT.601, also
  // where the source is BT.709.
  if (!SRScaler(0, row.to.fourcc(), data, row.to.stride(), row.to.width, row.to.height, OV_FCC_BGR4, frame.row(0),
                frame.stride(0), row.to.width, row.to.height, 0, OV_SRS_QUALITY_BEST, nullptr, 0)) {
    fail("SRScaler could not convert a frame to save");
  }
  std::string name = folder + "/" + row.name + " - " + kProgramNames[program] + ".png";
  // Row and program names contain commas, which become spaces. The replacement begins after the
  // folder and its slash, so the path that the user gave stays as it is.
  std::replace(name.begin() + folder.size() + 1, name.end(), ',', ' ');
  // A picture that cannot be written is reported, but the measurements go on.
  if (OvImage::saveFrame(frame, name.c_str()) != 0) std::fprintf(stderr, "could not write %s\n", name.c_str());
}

double seconds(const Work& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy because nth_element reorders the values, which must not be empty. Of 31 values it
// returns the 16th smallest; of an even number, the upper of the middle two.
double median(std::vector<double> values) {
  std::ranges::nth_element(values, values.begin() + values.size() / 2);
  return values[values.size() / 2];
}

// In milliseconds; a program that takes no part in the row has no value.
struct Times {
  std::optional<double> ms[kPrograms];
};

// Draws the source, builds the work of each program, warms it up, times the rounds, and then
// compares and saves the outputs. The works point into the buffers declared here, so none of them
// may leave this function.
Times measure(const Row& row, int rounds, const std::string& saveFolder) {
  Buffer source(row.from.bytes());
  drawSource(row, source.data());
  // The mean of both sizes, so that the copy moves as much memory as the conversion reads and
  // writes together.
  const size_t copyBytes = (row.from.bytes() + row.to.bytes()) / 2;
  Buffer copyFrom(copyBytes), copyTo(copyBytes);
  std::vector<Buffer> outputs;
  std::optional<Work> work[kPrograms];
  const auto output = [&] { return outputs.emplace_back(row.to.bytes()).data(); };
  outputs.reserve(kPrograms);
  work[kCopy] = [&] { std::memcpy(copyTo.data(), copyFrom.data(), copyBytes); };
  // Stays null for the plain copy and for peers that sit out, which is how the saving loop below
  // knows what to skip.
  uint8_t* destination[kPrograms] = {};
  for (int program = kSwscale; program < kPrograms; ++program) {
    if ((program == kZimg && !row.zimg) || (program == kLibyuv && !row.libyuv)) continue;
    // Each program writes to its own buffer, so the results are still there to be compared after
    // the timing.
    uint8_t* const to = destination[program] = output();
    switch (program) {
      case kSwscale:
        work[program] = swscale(row, source.data(), to);
        break;
      case kZimg:
        work[program] = zimg(row, source.data(), to);
        break;
      case kLibyuv:
        work[program] = libyuv(row, source.data(), to);
        break;
      case kOurs1:
        work[program] = ours(row, 1, source.data(), to);
        break;
      case kOurs8:
        work[program] = ours(row, 8, source.data(), to);
        break;
    }
  }

  // The first calls make plans and tables, start threads and fault the pages in.
  for (const auto& w : work) {
    // An empty entry is a peer that this row does not use.
    for (int i = 0; w && i < 3; ++i) (*w)();
  }
  std::vector<double> times[kPrograms];
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < kPrograms; ++i) {
      const int program = (round + i) % kPrograms;  // no program always follows the same one
      if (work[program]) times[program].push_back(seconds(*work[program]));
    }
  }

  Times result;
  for (int program = 0; program < kPrograms; ++program) {
    if (work[program]) result.ms[program] = 1000 * median(times[program]);
  }
  // Both of these run in every row, so their outputs exist. A mismatch is printed but neither ends
  // the run nor counts as a missed target.
  if (std::memcmp(destination[kOurs1], destination[kOurs8], row.to.bytes()) != 0) {
    std::printf("    ours with 8 workers gives other bytes than with 1\n");
  }
  std::string agreement;
  for (int program = kSwscale; program <= kLibyuv; ++program) {
    if (!work[program]) continue;
    // The output of our single worker is the reference. A small mean with a large maximum points
    // to the thin lines, where filters differ most.
    const auto [mean, largest] = difference(row.to, destination[program], destination[kOurs1]);
    char text[80];
    std::snprintf(text, sizeof text, "  %s %.2f (at most %d)", kProgramNames[program], mean, largest);
    agreement += text;
  }
  std::printf("    difference of a sample from ours:%s\n", agreement.c_str());
  if (!saveFolder.empty()) {
    for (int program = kSwscale; program < kPrograms; ++program) {
      if (destination[program]) save(saveFolder, row, program, destination[program]);
    }
  }
  return result;
}

// No value gives an empty cell in the table. The format must take exactly one double.
std::string cell(const std::optional<double>& value, const char* format = "%.2f") {
  if (!value) return "";
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

// Missing as soon as one side is, so a ratio to a peer that did not run leaves its cell blank.
std::optional<double> ratio(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return std::nullopt;
  return *a / *b;
}

/// Other work slows the workers most; this shows how much there was.
void printLoad(const char* when) {
  double load = 0;
  if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
    // The first number in that file is the average over the last minute. The load stays 0 if it
    // cannot be read.
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  std::printf("Load average %s: %.1f\n", when, load);
}

/// Holds our kernels to the instruction set of that name, or to the best when `name` is empty; false if there is none.
bool chooseInstructionSet(std::string_view name) {
  // The targets come best first, so without a name the first one is taken.
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    if (!name.empty() && name != hwy::TargetName(target)) continue;
    // Leaves this one target as the only choice when a kernel is dispatched, even if the processor
    // has better ones.
    hwy::SetSupportedTargetsForTest(target);
    std::printf("Our kernels use %s.\n", hwy::TargetName(target));
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 31;
  std::string only, saveFolder, instructionSet;
  bool understood = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // An option without its value, at the end of the line, fails these tests and falls through to
    // the last branch, which leads to the usage text.
    if (i + 1 < argc && argument == "--rounds") {
      // atoi returns 0 for text that is no number, which becomes 1. At least one round is needed,
      // as the median of nothing does not exist.
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && argument == "--only") {
      only = argv[++i];
    } else if (i + 1 < argc && argument == "--save") {
      saveFolder = argv[++i];
    } else if (instructionSet.empty() && !argument.starts_with("-")) {
      instructionSet = argument;
    } else {
      understood = false;
    }
  }
  // The instruction set is chosen only if all arguments were understood, and before the library is
  // set up or a kernel runs.
  if (!understood || !chooseInstructionSet(instructionSet)) {
    std::fprintf(stderr,
                 "Usage: %s [--rounds N] [--only TEXT] [--save FOLDER] [AVX3|AVX2|SSE4|SCALAR, if this processor "
                 "has it]\n",
                 argv[0]);
    return 2;
  }
  init_wrapper();
  std::printf(
      "Median ms of %d interleaved rounds; ours/peer is our time with 1 worker over theirs, and 8 vs 1 how\n"
      "many times as fast 8 workers are as 1.\n\n",
      rounds);
  printLoad("before");
  std::vector<std::pair<const Row*, Times>> results;
  for (const Row& row : kRows) {
    // Without --only the text is empty and is found in every name.
    if (std::string_view(row.name).find(only) == std::string_view::npos) continue;
    std::printf("%s\n", row.name);
    // Shows the name before the measurement, which can take a while, even when the output goes to
    // a pipe.
    std::fflush(stdout);
    // Pointing to the row is enough, because kRows lasts as long as the program.
    results.emplace_back(&row, measure(row, rounds, saveFolder));
  }

  std::printf(
      "\n| Work | copy | swscale | zimg | libyuv | ours, 1 worker | ours, 8 workers "
      "| ours/swscale | ours/zimg | ours/libyuv | 8 vs 1 |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<std::string> misses;
  for (const auto& [row, times] : results) {
    const auto& ms = times.ms;
    std::printf("| %s |", row->name);
    // Relies on the header above listing the programs in the order of the enum.
    for (const auto& value : ms) std::printf(" %s |", cell(value).c_str());
    // Our time over theirs: 2 ms against 4 ms gives 0.50, so less than 1 means that ours is
    // faster.
    for (int peer = kSwscale; peer <= kLibyuv; ++peer) std::printf(" %s |", cell(ratio(ms[kOurs1], ms[peer])).c_str());
    // The other way round, one worker over eight: 8 ms against 2 ms gives 4.0, and more is better.
    const auto speedUp = ratio(ms[kOurs1], ms[kOurs8]);
    std::printf(" %s |\n", cell(speedUp, "%.1f").c_str());

    // The row is captured by a name of its own because it is a structured binding, which not every
    // compiler lets a lambda capture by reference.
    const auto miss = [&, row = row](bool missed, const char* what) {
      if (missed) misses.push_back(std::string(row->name) + ": " + what);
    };
    // Needs no test for a value, since swscale and both of ours run in every row. The peers below
    // can be absent and are tested first, so an absent one is never a miss.
    miss(*ms[kOurs1] >= *ms[kSwscale], "1 worker not faster than swscale");
    miss(ms[kZimg] && *ms[kOurs1] >= *ms[kZimg], "1 worker not faster than zimg");
    miss(ms[kLibyuv] && *ms[kOurs1] > 1.25 * *ms[kLibyuv], "1 worker above 1.25 times libyuv");
    // Short conversions are exempt, as waking the threads takes up too much of their time. A
    // speed-up of 2.5 is a miss when one worker needs 0.5 ms, but not when it needs 0.3 ms.
    miss(*ms[kOurs1] >= 0.4 && *speedUp < 3, "8 workers less than 3 times as fast as 1");
    miss(*speedUp < 1, "8 workers slower than 1");
  }
  std::printf("\n");
  printLoad("after");
  std::printf("%s\n", misses.empty() ? "Every target met." : "Missed:");
  for (const std::string& miss : misses) std::printf("  %s\n", miss.c_str());
  cleanup_wrapper();
  // Missed targets do not change the exit code; it is 1 when a conversion was refused and 2 for
  // arguments that were not understood.
  return 0;
}
