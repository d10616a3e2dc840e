#pragma once

class OvFrame;

// Moving whole pixels about. `out` has the format of `in` and is laid out already; only its pixels change. A format
// whose samples are bit fields, and XYZ, are broken preconditions.

/// Reverses every row and, with `upsideDown`, the order of the rows too: half a turn.
void mirrorPixels(const OvFrame& in, OvFrame& out, bool upsideDown);

/// A quarter turn of a format that is not 4:2:2. `out` may be smaller than the turned picture, whose last row and
/// column are then left out.
void turnPixels(const OvFrame& in, OvFrame& out, bool clockwise);
