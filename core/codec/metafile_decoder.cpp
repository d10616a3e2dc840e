// The member of OvMetafile that needs a codec.

#include "core/base/exception.h"
#include "core/codec/codec.h"
#include "core/xml/metafile.h"

namespace {

bool namesAreText(const AnyVector& pairs) {
  for (int i = 0; i < pairs.size(); i += 2) {
    if (!pairs[i].isText()) return false;
  }
  return true;
}

}  // namespace

int OvMetafile::saveDecoder(OvCodec* codec, const Any& path) {
  OV_ASSERT(codec);
  OV_ASSERT(path.isText() && path);
  OV_ASSERT(codec->getParam("isMeta").asInt32(0) != 0);

  const Any metaData = codec->getParam("metaData");
  const AnyVector& pairs = metaData.asVector();
  OV_ASSERT(pairs.size() % 2 == 0);
  if (pairs.empty() || !namesAreText(pairs)) {
    _errorText = ovFormat("Decoder %s doesn't provide valid 'metaData' parameter", codec->name());
    return OV_ERR_FAILED;
  }
  for (int i = 0; i < pairs.size(); i += 2) addElement(pairs[i].utf8().c_str(), pairs[i + 1]);
  return save(path);
}
