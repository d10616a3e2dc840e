#pragma once

class OvCodec;

/// What OvEncFactory::encodePipe hands out, before it is cast: a new, initialised "encpipe" codec, or null.
OvCodec* newEncodePipeCodec();
