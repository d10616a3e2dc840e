#pragma once

#include "core/value/any_dict.h"

// A saved task is made of records: the encoder's state and its streams, the files, and the sources with their
// processing settings. Wherever the library stores or loads one, they are made the records at once, so that reading
// the task afterwards, through const references and from several threads, writes nothing.

/// The parts of the whole task; the task itself is the caller's.
void makeTaskStateRecords(AnyDict& state);
/// A stored encoder's state and its streams.
void makeEncoderRecords(Any& encoder);
/// A stored source and its processing settings.
void makeSourceRecords(Any& source);
