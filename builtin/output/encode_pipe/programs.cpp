// The programs of a transport stream. The muxer keeps them; the pipe adds what concerns its own streams.

#include "builtin/output/encode_pipe/encode_pipe2.h"
#include "core/base/dbg_log.h"
#include "core/value/geometry.h"

// Goes through _muxerPrograms(), as all access to programs does, so even this count needs a muxer
// that supports programs. Code that can't be sure of that asks programsSupported() first, as
// _storePrograms does.
int EncodePipe2::nrPrograms() const { return _muxerPrograms().nrPrograms(); }

int EncodePipe2::appendProgram(const OvProgramInfo* program) { return _muxerPrograms().appendProgram(program); }

int EncodePipe2::setProgram(int index, const OvProgramInfo* program) {
  return _muxerPrograms().setProgram(index, program);
}

int EncodePipe2::getProgram(int index, OvProgramInfo* program) const {
  return _muxerPrograms().getProgram(index, program);
}

int EncodePipe2::setProgramStream(int index, int type, int stream) {
  return _muxerPrograms().setProgramStream(index, type, stream);
}

// The muxer names its members as pairs of type and number within the type; each pair becomes the
// pipe's own stream record. A pair without a matching record gives a null pointer, which
// removeProgram skips.
void EncodePipe2::getProgramStreams(int index, AnyVector& streams) const {
  AnyVector addresses;
  _muxerPrograms().getProgramStreams(index, addresses);
  streams.clear();
  for (const Any& address : addresses) {
    const auto [type, n] = address.asPair();
    ov_dbg()->debug("[encpipe] getprogramstreams, type=%d, no=%d", type, n);
    streams.append(Any::pointer(stream(type, n)));
  }
}

// Removes the program and its member streams from the whole pipe. The last program stays: with
// fewer than two, the call returns before it checks the index.
void EncodePipe2::removeProgram(int index) {
  if (nrPrograms() < 2) return;
  OV_ASSERT(index >= 0 && index < nrPrograms(), "EncodePipe2.removeProgram: invalid program index");
  _assertNotOpen("removeProgram");

  // Removing a stream renumbers those after it, so all are looked up first.
  AnyVector members;
  getProgramStreams(index, members);
  TPtrList<OvOStream> distinct;
  // A stream listed twice is kept once, because removeStream destroys the record and a second call
  // would use a dead pointer.
  for (OvOStream* member : TPtrList<OvOStream>(members)) {
    if (member && !distinct.contains(member)) distinct.append(member);
  }
  for (OvOStream* member : distinct) removeStream(member);
  _muxerPrograms().removeProgram(index);
}

OvIProgramSetup& EncodePipe2::_muxerPrograms() const {
  auto* programs = static_cast<OvIProgramSetup*>(_requireMuxer().getInterface(OV_INTERFACE_PROGRAM_SETUP));
  OV_ASSERT(programs, "The muxer does not support programs");
  return *programs;
}

AnyVector EncodePipe2::_storePrograms() const {
  AnyVector programs;
  if (!programsSupported()) return programs;
  for (int i = 0; i < nrPrograms(); ++i) {
    OvProgramInfo program;
    getProgram(i, &program);
    programs.append(AnyDict("program_number", program.program_number, "program_PID", program.program_PID, "PCR_PID",
                            program.PCR_PID));
  }
  return programs;
}

// Overwrites programs that the muxer already has and appends the rest. With one present and three
// stored, entry 0 is set, and 1 and 2 are appended. A failed append is only logged.
void EncodePipe2::_restorePrograms(const AnyVector& programs) {
  if (!programsSupported()) return;
  for (int i = 0; i < programs.size(); ++i) {
    const AnyDict& entry = programs[i].asDict();
    const OvProgramInfo program{entry["program_number"].asInt32(), entry["program_PID"].asInt32(),
                                entry["PCR_PID"].asInt32()};
    if (i < nrPrograms()) {
      setProgram(i, &program);
    } else if (appendProgram(&program) < 0) {
      ov_dbg()->error("EncodePipe.restore: failed to add program");
    }
  }
}
