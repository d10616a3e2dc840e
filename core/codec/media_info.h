#pragma once

#include "core/base/export.h"
#include "core/value/any.h"

class OvDecodePipe;

/// Describes an open decoder's file, container and video and audio streams in the XML file `file`.
///
/// Returns the result of XmlParser::storeXmlTree. For a null `pipe` the document says "Failed to parse", and the result
/// is OV_ERR_SYNTAX.
OV_API int ov_dump_decode_pipe(const Any& file, const OvDecodePipe* pipe);
