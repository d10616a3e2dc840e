#include "pixconv/geometry.h"

#include <cstdlib>

namespace pixconv {
namespace {

constexpr int kPixel = OV_SRS_SUBPIXELS;

// Where centred chroma lies between the first and the last of its luma samples.
constexpr double kFrameCentre = 0.5;
constexpr double kFieldCentres[] = {0.25, 0.75};

/// Toward zero after adding a half, so negative positions round up.
int64_t toPosition(double position) { return int64_t(position + 0.5); }

/// A luma span in the source's chroma grid.
struct ChromaSpan {
  double first, last;

  ChromaSpan(Span luma, Subsampling source, double centre) {
    const double offset = source.centred ? centre * (source.factor() - 1) * kPixel : 0;
    first = (double(luma.first) - offset) / source.factor();
    last = (double(luma.last) - offset) / source.factor();
  }

  /// The distance between two of `outputs` luma samples of the destination.
  double step(double outputs) const { return outputs > 1 ? (last - first) / (outputs - 1) : 0; }
  Span rounded() const { return {toPosition(first), toPosition(last)}; }
};

/// How far the destination's first chroma sample lies from its first luma sample.
double sitingShift(Subsampling destination, double parity, double centre, double step) {
  return (parity / destination.factor() + (destination.centred ? centre : 0)) * (destination.factor() - 1) * step;
}

PlaneAxes makeAxes(const Axis& luma, Subsampling source, Subsampling destination, Span sited, Span sourceChroma,
                   int chromaOutputs) {
  if (source.shift == 0 && destination.shift == 0) return {luma, luma, luma};
  const int inputs = source.samplesOf(luma.inputs);
  return {luma, {sited, inputs, chromaOutputs}, {sourceChroma, inputs, luma.outputs}};
}

PlaneAxes frameAxes(const Extent& extent, Subsampling source, Subsampling destination) {
  const ChromaSpan chroma(extent.window, source, kFrameCentre);
  const double step = chroma.step(extent.destinationSize);
  // A window that starts inside a group of pixels starts with the chroma of the whole group.
  const double centre = destination.centred ? kFrameCentre : 0;
  const double shift = (centre * (destination.factor() - 1) - extent.parity) * step;
  // The last chroma sample is that of the last whole group of pixels, which is not the group of the last pixel where
  // that is the part of a group at the end of the picture. Counted back from the last pixel, the samples then stay a
  // group apart, and between equal samplings each lands on itself.
  const int lastGroupStart = (extent.chromaSamples - 1) * destination.factor();
  const Span sited = {toPosition(chroma.first + shift),
                      toPosition(chroma.last - step * (extent.destinationSize - 1 - lastGroupStart) + shift)};
  return makeAxes({extent.window, extent.sourceSize, extent.destinationSize}, source, destination, sited,
                  chroma.rounded(), extent.chromaSamples);
}

/// The frame's span in the rows of one field of `rows / 2` output rows: the top field keeps its upper end, the bottom
/// field the end of its own last row. That is the frame's lower end only at an even height: at an odd one the last
/// row is left over, and the bottom field ends a row before it.
Span fieldSpan(Span frame, int64_t rows, int field) {
  const bool rising = frame.last > frame.first;
  const int64_t upper = rising ? frame.first : frame.last;
  const int64_t lower = rising ? frame.last : frame.first;
  const int64_t fieldRows = rows / 2;
  const int64_t length = ((lower - upper) * (2 * fieldRows - 2) + rows - 1) / (2 * rows - 2);
  const int64_t leftOver = rows % 2 * ((lower - upper) * 2 + rows - 1) / (2 * rows - 2);
  const int64_t start = field == 0 ? (upper + 1) >> 1 : ((lower - leftOver - kPixel + 1) >> 1) - length;
  return rising ? Span{start, start + length} : Span{start + length, start};
}

PlaneAxes fieldAxes(const Extent& extent, Subsampling source, Subsampling destination, int field) {
  const Axis luma = {fieldSpan(extent.window, extent.destinationSize, field), extent.sourceSize / 2,
                     extent.destinationSize / 2};
  const ChromaSpan chroma(luma.span, source, kFieldCentres[field]);
  const double step = chroma.step(luma.outputs);
  const double first = chroma.first + sitingShift(destination, extent.parity / 2.0, kFieldCentres[field], step);
  const int chromaRows = destination.samplesOf(luma.outputs);
  const Span sited = {toPosition(first), toPosition(first + (chromaRows - 1) * destination.factor() * step)};
  return makeAxes(luma, source, destination, sited, chroma.rounded(), chromaRows);
}

}  // namespace

Span alignWindow(Span window, int outputs, SrsAlignment alignment) {
  // Half an output step less half a source pixel, in the direction of the window.
  const int64_t halfStep = (std::abs(window.last - window.first) + outputs + kPixel) / (2 * int64_t{outputs});
  const int64_t inset = window.last > window.first ? halfStep - kPixel / 2 : kPixel / 2 - halfStep;
  switch (alignment) {
    case SrsAlignment::Centred:
      return {window.first + inset, window.last - inset};
    case SrsAlignment::Start:
      return {window.first, window.last - 2 * inset};
    case SrsAlignment::End:
      return {window.first + 2 * inset, window.last};
    case SrsAlignment::EdgeToEdge:
      break;
  }
  return window;
}

srs_geometry geometryOf(const Conversion& conversion, int field) {
  const PixelFormat& from = conversion.source;
  const PixelFormat& to = conversion.destination;
  return {frameAxes(conversion.x, from->horizontal, to->horizontal),
          conversion.interlaced ? fieldAxes(conversion.y, from->vertical, to->vertical, field)
                                : frameAxes(conversion.y, from->vertical, to->vertical)};
}

}  // namespace pixconv
