#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/base/export.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/framerate.h"
#include "core/value/media_time.h"
#include "core/value/ptr_list.h"

class XmlNode;

// The composition playlist of a digital-cinema package. A text is the element's content as the XML parser delivers it,
// and invalid when the element is missing. Times are at OV_TIMESCALE. Copies are deep.

/// The five groups of a UUID's text form.
struct OV_API DciUuid {
  uint32_t group1 = 0;
  uint16_t group2 = 0;
  uint16_t group3 = 0;
  uint16_t group4 = 0;
  uint8_t group5[6] = {};

  bool operator==(const DciUuid&) const = default;
  /// The canonical form: 36 characters, in lower case.
  std::string text() const;
};
static_assert(sizeof(DciUuid) == 16);

/// A list that owns its entries, which are never null: it deletes them, and a copy has entries of its own.
template <class T>
class OV_API OvDciList : public TPtrList<T> {
 public:
  OvDciList() = default;
  // Delegating makes the destructor run when a copy throws.
  OvDciList(const OvDciList& other) : OvDciList() {
    for (const T* entry : other) this->append(new T(*entry));
  }
  OvDciList& operator=(OvDciList other) {
    std::swap<TPtrList<T>>(*this, other);
    return *this;
  }
  ~OvDciList() override {
    for (T* entry : *this) delete entry;
  }
};

struct OV_API OvDciCplContentVersion {
  DciUuid id;
  Any labelText;
};

struct OV_API OvDciCplRating {
  Any agency;
  Any label;
};

/// The picture or the sound of one reel.
struct OV_API OvDciCplAsset {
  DciUuid id;
  Any annotationText;
  OvFramerate editRate;
  OvFramerate frameRate;  ///< Pictures only.
  MediaTime intrinsicDuration;
  MediaTime duration;  ///< 0 when the playlist gives none; see getDuration.
  MediaTime entryPoint;
  int32_t type = 0;  ///< OV_STREAM_VIDEO or OV_STREAM_AUDIO.
  Any language;      ///< Sound only.
  Any filename;      ///< The media file, which lies in the playlist's folder, also once links are followed.
  bool stereoscopic = false;

  /// The entry point, or 0 when the playlist gives none.
  MediaTime getStartPt() const;
  /// The time that is played. Asserts when a given duration reaches beyond the intrinsic one.
  MediaTime getDuration() const;
};

/// One reel, with the assets that it owns.
struct OV_API OvDciCplReel {
  DciUuid id;
  Any annotationText;
  OvDciList<OvDciCplAsset> assets;
};

/// A composition playlist with its reels, which it owns. One thread uses it at a time.
class OV_API OvDciCpl {
 public:
  /// Reads a playlist and the asset map beside it; OV_OK or OV_ERR_SYNTAX. Assets and reels that cannot be used are
  /// left out. The reels are appended, so call it once on a new object.
  int read(const Any& path);
  /// The playlist as lines of text, which also go to the debug log.
  Any dbgPrintf() const;

  DciUuid id;
  Any annotationText;
  DciUuid iconId;  ///< Not read.
  Any issueDate;
  Any issuer;
  Any creator;
  Any contentTitleText;
  Any contentKind;
  OvDciCplContentVersion contentVersion;
  OvDciList<OvDciCplRating> ratings;
  OvDciList<OvDciCplReel> reels;
  Any cplPath;
  Any assetMapPath;

 protected:
  /// OV_ERR_FAILED when the playlist has no usable "Id".
  int _parseMeta(const XmlNode* cpl, const XmlNode* assetMap);
  /// OV_ERR_FAILED when the playlist has no "ReelList".
  int _parseReels(const XmlNode* cpl, const XmlNode* assetMap, const Any& folder);
  /// A new reel, which the caller owns, or null. `assets` holds {"filename", "path"} under the text of each id;
  /// an entry without "path" is a file that a link takes out of the folder.
  static OvDciCplReel* parseReel(const XmlNode* node, const AnyDict& assets);
  /// Deletes the entries of `list` and fills it from `node`, which may be null.
  static void parseRatingList(TPtrList<OvDciCplRating>& list, const XmlNode* node);
};
