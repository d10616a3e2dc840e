#pragma once

// Stream records over files. Each creator returns null on failure; the caller ends a record with
// bufstream_close_release. A closed record refuses data and commands.
//
// `close` has no result, so a creator may be given a flag, `failed`, that the record sets when anything does not reach
// its file. The flag must outlive the record.

#include <cstdint>

#include "core/base/export.h"
#include "core/stream/bufstream.h"

class Any;

/// Creates or empties a file and writes it through a buffer of `size` bytes. `split` continues in a numbered file:
/// movie.vob, movie001.vob, movie002.vob. `close` writes what is waiting even on abort, then completes the navigation
/// packs reported with the DVD_ commands. A finished file that is still to be completed, by those packs or by the
/// patches of a record in front, stays open and held against other writers until it is. After a failed write nothing
/// more goes into that file.
OV_API bufstream* bufstream_file_write_new(const Any& path, uint32_t size, bool* failed = nullptr);

/// Reads a file through a buffer of `size` bytes.
OV_API bufstream* bufstream_file_read_new(const Any& path, uint32_t size);

/// Stands in front of `writer`, which it does not own, and collects BUF_SEEK_INFO and BUF_SEEK_REORDER. Its `close`
/// applies them to the file that the writer had at the start, so close the writer first: one of ours leaves that file
/// open for it, and another's is opened again by its name. Abort drops the patches but not the move. `callback` sees
/// every auxiliary record and, with `sendProgress`, a trace of every write.
OV_API bufstream* bufstream_patch_new(bufstream* writer, bufstream_aux_callback callback, void* context,
                                      int32_t sendProgress, bool* failed = nullptr);

/// A file in which the user may seek, read back and overwrite. In write mode it is created or emptied; in read mode it
/// must exist. `close` with abort drops the bytes that are waiting.
OV_API bufstream* bufstream_rw_new(const Any& path, uint32_t size, bool readMode, bool* failed = nullptr);

/// Counts the bytes and drops them. Requests of up to `size` bytes are served.
OV_API bufstream* bufstream_null_new(uint32_t size);
