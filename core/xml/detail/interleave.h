#pragma once

// The metafile elements that build one audio stream from the channels of several files. The readers report what is
// malformed in the debug log and go on.

#include "core/xml/xml_trans.h"

/// Reads an "AudioInterleave" element as an audio-mix setup. `trans` reads the values nested in it.
void readAudioInterleave(XmlTrans& trans, const Any& baseFolder, const XmlNode* node, AnyDict& setup);
void writeAudioInterleave(XmlTrans& trans, const AnyDict& setup, XmlNode* node);

/// Reads a "MonoInterleave" element, leaving its file names as they are.
void readMonoInterleave(const XmlNode* node, AnyDict& dict);
