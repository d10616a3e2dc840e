#pragma once

class OvEncodePipe;

// The settings that the components of a pipe need from each other.

/// Sizes the video buffers, spreads the frame rate and applies the rules of particular formats. Runs before opening.
void prepareStreams(OvEncodePipe& pipe);

bool writesTransportStream(const OvEncodePipe& pipe);

/// Tells the video encoders that they feed a transport stream, when they do.
void adjustToTransportStream(OvEncodePipe& pipe);
