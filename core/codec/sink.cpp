#include "core/codec/sink.h"

#include "core/codec/detail/interface_if.h"

OvSink::OvSink(const OvModule* module) : OvCodec(module) {}

void* OvSink::getInterface(int id) const { return interfaceIf(this, id); }

int OvSink::flush() { return OV_OK; }

int OvSink::abort() { return close(); }
