#pragma once

#include "core/value/geometry.h"

class OvFrame;

/// OvDraw::drawEllipse for an ellipse that may leave the frame anywhere.
void drawClippedEllipse(OvFrame& frame, OvPoint centre, int rx, int ry, unsigned int color);
