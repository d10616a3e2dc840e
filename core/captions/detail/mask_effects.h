#pragma once

class OvFrame;

/// Makes `out` the GRAY mask of the text in `mask` together with the rim that an outline, a glow or a shadow (an
/// OV_FONT_EFFECT_ constant) draws around it. `out` and `scratch` have the format and size of `mask`.
void applyMaskEffect(int effect, const OvFrame& mask, OvFrame& out, OvFrame& scratch);
