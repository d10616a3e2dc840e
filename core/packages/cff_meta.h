#pragma once

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_vector.h"
#include "core/value/framerate.h"

/// The chapters and the images that the metadata of a Common File Format package lists.
class OV_API OvCffMeta {
 public:
  /// Adds one list of chapter points, perhaps an empty one, and replaces the image tracks. OV_ERR_SYNTAX, which
  /// changes nothing, when the file does not parse.
  int parse(const Any& path);

  /// The MediaTime values of the `index`th successful parse; null when there was none.
  const AnyVector* chapterPoints(int index) const;
  /// For each of those, the first frame (Int32) that does not start before it.
  AnyVector chapterPointsFrameNr(int index, const OvFramerate& rate) const;
  /// A dictionary {"Width", "Height", "Encoding", "URI", "required"} for each image.
  const AnyVector& imageTracks() const { return _imageTracks; }
  /// One video, two audio and one subpicture stream, whatever was parsed.
  int nrStreams(int typeMask) const;

 private:
  AnyVector _chapterLists;
  AnyVector _imageTracks;
};
