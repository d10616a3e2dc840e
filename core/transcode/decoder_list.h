#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/ptr_list.h"

class OvDecodePipe;

/// A list of decoders. It frees them only in `deleteAll`.
class OV_API OvDPipeList : public TPtrList<OvDecodePipe> {
 public:
  using TPtrList::TPtrList;

  /// The first decoder behind `after` whose "filename" equals `name`, or null. `after` is null or in the list, and
  /// every "filename" a text.
  OvDecodePipe* findByFilename(const Any& name, const OvDecodePipe* after = nullptr) const;
  /// Closes and destroys each decoder, once however often it is listed, and empties the list.
  void deleteAll();
};
