#pragma once

// The names of the files that the stream splitters write.

#include "core/value/any_vector.h"

/// `name` with `suffix` in place of its dot and extension.
Any siblingFileName(const Any& name, const Any& suffix);

/// The files that the audio splitter writes for samples of `channels` to its "outfilename" `name`: that one, or with
/// `split` one for each channel, "mix#00.wav", "mix#01.wav" and so on.
AnyVector channelFileNames(const Any& name, bool split, int channels);

/// The file that the video splitter writes for frame `number` to its "outfilename" `name`, such as "take#007.raw", or
/// "take#007.png" for `images`.
Any frameFileName(const Any& name, bool images, int digits, int number);
