#pragma once

#include <memory>
#include <string>

#include "core/stream/bufstream.h"

class OutputFile;

/// A file that a writer has finished but others still complete, such as the patches of a muxer or the navigation
/// packs of a DVD. Each holds it open, with its claim, so that no other writer can take it meanwhile.
using SharedFile = std::shared_ptr<OutputFile>;

/// The first file that our own writer writes, which stays open until every holder has let it go; null for a record of
/// another kind, whose file can only be opened again by its name.
SharedFile firstFileOf(bufstream* writer);

/// Ends this holder's part in the file: the last one closes it. False when something did not reach the file, with the
/// errno of the first failure in `error`.
bool letGo(SharedFile& file, int* error = nullptr);

/// The name of the file that a record writes, in the bytes by which it was opened; empty when the record tells none.
std::string writtenFileName(bufstream* writer);
