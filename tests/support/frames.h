#pragma once

// Frames of every pixel format for tests. `padding` adds that many bytes to the stride of each plane.
//
// Components count as in OvPixelFormat: Y, U, V; B, G, R; X, Y, Z; luma alone in GRAY. Their positions are in their own
// grid, so chroma coordinates are halved where chroma is subsampled.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/media/frame.h"

/// All bytes 0. A copy of a frame has default strides, so initialise variables from these functions directly.
OvFrame blankFrame(uint32_t fourcc, int width, int height, int padding = 0);
/// The same pseudo-random pixels for the same seed, whatever the padding; that is noise too.
OvFrame noiseFrame(uint32_t fourcc, int width, int height, unsigned seed = 1, int padding = 0);
/// Smooth ramps, different for each component and each `phase`, that stay near their values when scaled or converted.
OvFrame patternFrame(uint32_t fourcc, int width, int height, int phase = 0, int padding = 0);
/// One colour, in the format's own range of values.
OvFrame flatFrame(uint32_t fourcc, int width, int height, std::array<int, 3> colour, int padding = 0);

struct ComponentGrid {
  int width;
  int height;
  int max;  ///< The greatest value of a sample.
};

/// Empty for the components that GRAY lacks.
ComponentGrid componentGrid(const OvFrame& frame, int component);
int sampleAt(const OvFrame& frame, int component, int x, int y);
void setSampleAt(OvFrame& frame, int component, int x, int y, int value);
/// The three components that make up the pixel at (x, y).
std::array<int, 3> colourAt(const OvFrame& frame, int x, int y);

/// Calls `visit(component, x, y)` for every sample.
template <class Visitor>
void forEachSample(const OvFrame& frame, Visitor visit) {
  for (int component = 0; component < 3; ++component) {
    const ComponentGrid grid = componentGrid(frame, component);
    for (int y = 0; y < grid.height; ++y) {
      for (int x = 0; x < grid.width; ++x) visit(component, x, y);
    }
  }
}

/// The bytes of one row, without padding.
std::string rowOf(const OvFrame& frame, int y, int plane = 0);
/// The rows of all planes, without padding.
std::string pixelBytes(const OvFrame& frame);
/// The whole buffer, padding included, as a raw file holds it.
std::string frameBytes(const OvFrame& frame);

/// Same format, size and bytes of pixels, alpha included; strides and metadata may differ.
testing::AssertionResult samePixels(const OvFrame& actual, const OvFrame& expected);
/// Same size and chroma subsampling, and no colour sample further than `tolerance` from its counterpart.
testing::AssertionResult nearPixels(const OvFrame& actual, const OvFrame& expected, int tolerance);
