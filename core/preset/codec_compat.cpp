/*
 * Keeps for each muxer the list of encoder names that it takes, with the inherited dictionary as
 * the only storage. The other methods assert that the muxer has an entry, so init() normally comes
 * before them.
 */
#include "core/preset/codec_compat.h"

#include "core/base/exception.h"
#include "core/base/status.h"
#include "core/codec/interface_id.h"
#include "core/codec/registry.h"

CodecCompat::~CodecCompat() = default;

int CodecCompat::init() {
  for (const Any& muxer : ov_registry()->modules(OV_INTERFACE_MUXER)) {
    // Named with its class because the three-argument set() of CodecCompat hides the inherited
    // one.
    AnyDict::set(muxer.asDict().getString("name"), AnyVector());
  }
  return OV_OK;
}

void CodecCompat::set(const char* codec, const char* muxer, bool allowed) {
  OV_ASSERT(contains(muxer));
  AnyVector& codecs = ensureVector(muxer);
  const int index = codecs.indexOf(codec);
  if (!allowed) {
    codecs.remove(index);
  } else if (index < 0) {
    // Appended only when absent, so allowing a pair twice leaves one entry.
    codecs.append(codec);
  }
}

bool CodecCompat::isCompatible(const char* codec, const char* muxer) const {
  OV_ASSERT(contains(muxer));
  return codec && getVector(muxer).contains(codec);
}

AnyVector CodecCompat::list(const char* muxer, int type) const {
  AnyVector names;
  for (const Any& module : ov_registry()->modules(type)) {
    const char* name = module.asDict().getString("name");
    if (isCompatible(name, muxer)) names.append(name);
  }
  return names;
}
