#pragma once

class OvEncodePipe;

// The parameters that a pipe works out from the answers of its components.

/// "srPossible". When the decoder or the encoder lacks the feature, the message buffer says so.
bool smartRenderPossible(const OvEncodePipe& pipe, bool decoderSupportsIt);

/// "estimateSecKb", in units of 1024 bytes; 0 when a video stream has no target bit rate.
double estimateKbPerSecond(const OvEncodePipe& pipe);

/// "enableSetSize": whether the bit rates can be chosen so as to reach a given file size.
bool sizeCanBeSet(const OvEncodePipe& pipe);
