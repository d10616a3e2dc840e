/*
 * Binds the text colour and manages the renderer: startRenderer completes a copy of the options,
 * leaving the stored ones as the host set them, and onClose drops the renderer.
 */
#include "builtin/video/burn_in_filter.h"

#include "core/base/file.h"

BurnInFilter::BurnInFilter() {
  constexpr int kFull = 255;
  _params.bind("colorR", _color.c0).stored(Any::Type::Int32, kFull);
  _params.bind("colorG", _color.c1).stored(Any::Type::Int32, kFull);
  _params.bind("colorB", _color.c2).stored(Any::Type::Int32, kFull);
}

int BurnInFilter::startRenderer(int charSize) {
  OvTextRenderingOptions options = _options;
  options.charSizePt = charSize;
  // A host names only the regular font, and the default ones may not be installed.
  for (Any* path : {&options.fontdir_italic, &options.fontdir_bold}) {
    if (!path->isText() || !OvFile::isFile(*path)) *path = options.fontdir_regular;
  }
  const int status = _renderer.emplace().init(options);
  // Leaves _renderer empty after a failed init, so one that is present has been initialised.
  if (status != OV_OK) _renderer.reset();
  return status;
}

int BurnInFilter::onClose() {
  _renderer.reset();
  return OV_OK;
}
