#pragma once

// The files that a job reads and writes.

#include "core/value/any_vector.h"

class OvDecodePipe;
class OvEncodePipe;

/// Every file that the decoder reads: its "filename" and "filenames", and the "_inputFiles" with which a decoder that
/// is made of others names theirs.
AnyVector inputFilesOf(const OvDecodePipe& decoder);

/// The muxer's "filenames", or else the one "filename" of the pipe.
AnyVector outputFilesOf(const OvEncodePipe& pipe);

/// Every file that the encode pipe writes: the muxer's "_writtenFiles", where it writes others than it names, such
/// as one for each channel, or else outputFilesOf.
AnyVector writtenFilesOf(const OvEncodePipe& pipe);
/// writtenFilesOf, and the muxer's "_frameFiles" where it writes a file for each frame: too many to hold ahead, but
/// each one an output all the same.
AnyVector everyFileWrittenBy(const OvEncodePipe& pipe);

/// The picture that some formats want beside their output; invalid when this one does not.
Any streamIconFile(const OvEncodePipe& pipe);
