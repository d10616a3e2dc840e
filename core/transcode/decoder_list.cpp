/*
 * Finds decoders by file name and frees the listed ones.
 */
#include "core/transcode/decoder_list.h"

#include "core/codec/decode_pipe.h"
#include "core/codec/detail/guarded_call.h"

OvDecodePipe* OvDPipeList::findByFilename(const Any& name, const OvDecodePipe* after) const {
  OV_ASSERT(!after || contains(after));
  // Passing the last match as `after` finds the next decoder of the same name.
  for (int i = after ? indexOf(after) + 1 : 0; i < size(); ++i) {
    const Any filename = at(i)->getParam("filename");
    OV_ASSERT(filename.isText());
    if (filename == name) return at(i);
  }
  return nullptr;
}

void OvDPipeList::deleteAll() {
  for (int i = 0; i < size(); ++i) {
    OvDecodePipe* decoder = at(i);
    // Only the first place of a decoder counts, so none is destroyed twice.
    if (!decoder || indexOf(decoder) != i) continue;
    guardedCall("OvDPipeList", [&] { decoder->close(); });
    OvCodec::destroy(decoder);
  }
  clear();
}
