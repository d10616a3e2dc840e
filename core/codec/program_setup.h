#pragma once

#include <cstdint>

#include "core/base/export.h"
#include "core/value/any_vector.h"

/// The numbers of one program of a transport stream.
struct OvProgramInfo {
  int32_t program_number = 0;
  int32_t program_PID = 0;  ///< Carries the program map table.
  int32_t PCR_PID = 0;      ///< Carries the program clock reference.

  bool operator==(const OvProgramInfo&) const = default;
};
static_assert(sizeof(OvProgramInfo) == 12);

/// The programs of a transport stream. A muxer whose parameter "programsSupported" is true answers
/// OV_INTERFACE_PROGRAM_SETUP with this interface; hosts use the one of the encode pipe.
class OV_API OvIProgramSetup {
 public:
  virtual int nrPrograms() const = 0;
  /// Negative on failure.
  virtual int appendProgram(const OvProgramInfo* program) = 0;
  /// An encode pipe removes the program's streams with it, and ignores the call for its only program.
  virtual void removeProgram(int index) = 0;
  virtual int setProgram(int index, const OvProgramInfo* program) = 0;
  virtual int getProgram(int index, OvProgramInfo* program) const = 0;
  /// Assigns a stream to a program. The arguments are the muxer's to interpret; the engine passes them on unchanged.
  virtual int setProgramStream(int index, int type, int stream) = 0;
  /// A muxer lists each stream as Pair(type, number within the type); an encode pipe as a pointer to its OvOStream,
  /// which is null for a stream that it does not have.
  virtual void getProgramStreams(int index, AnyVector& streams) const = 0;

 protected:
  ~OvIProgramSetup() = default;
};
