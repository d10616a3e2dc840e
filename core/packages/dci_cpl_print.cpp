// A composition playlist as text.

#include <string>

#include "core/base/dbg_log.h"
#include "core/base/stream_type.h"
#include "core/packages/dci_cpl.h"

namespace {

constexpr size_t kIndentWidth = 4;

class Printer {
 public:
  // The log gets the indented line as it is. The text gets a line break in front of it unless the
  // text is still empty, so the result neither begins nor ends with one. Level 2, for example,
  // puts eight spaces before the content.
  void line(int level, const std::string& content) {
    const std::string indented = std::string(level * kIndentWidth, ' ') + content;
    ov_dbg()->logs(OV_LOG_INFO, indented);
    _text += (_text.empty() ? "" : "\n") + indented;
  }

  // An invalid value prints as "N/A", while a valid but empty one leaves nothing after the colon,
  // so the dump tells a missing element from an empty one.
  void field(int level, const std::string& label, const Any& value) {
    line(level, label + ':' + (value.isValid() ? value.utf8() : "N/A"));
  }

  const std::string& text() const { return _text; }

 private:
  std::string _text;
};

void printAsset(Printer& out, const OvDciCplAsset& asset) {
  // Gives a time in seconds and as a count at the asset's own edit rate: two seconds at an edit
  // rate of 24 read "2.000000s (48 units)".
  const auto timeText = [&](const MediaTime& time) {
    return ovFormat("%fs (%d units)", time.seconds(), static_cast<int>(time.position(asset.editRate)));
  };
  if (asset.type == OV_STREAM_VIDEO) {
    out.line(1, asset.stereoscopic ? "VIDEO(stereoscopic)" : "VIDEO");
  } else if (asset.type == OV_STREAM_AUDIO) {
    out.line(1, "AUDIO");
  } else {
    out.line(2, "SUBPICTURE");
  }
  out.field(2, "Id", asset.id.text());
  out.field(2, "Annotation text", asset.annotationText);
  if (asset.type == OV_STREAM_AUDIO) out.field(2, "Language", asset.language);
  out.field(2, "Edit rate", asset.editRate.desc(false, false));
  out.field(2, "Intrinsic duration", timeText(asset.intrinsicDuration));
  // The stored member is printed, not getDuration(). A playlist that gives no duration therefore
  // shows 0 here, and one whose duration is too long can still be dumped without meeting the
  // assert in getDuration().
  out.field(2, "Duration", timeText(asset.duration));
  out.field(2, "Entry point", timeText(asset.entryPoint));
  if (asset.type == OV_STREAM_VIDEO) out.field(2, "Frame rate", asset.frameRate.desc(false, false));
  out.field(2, "Filename", asset.filename);
}

}  // namespace

Any OvDciCpl::dbgPrintf() const {
  Printer out;
  out.line(0, "Composition playlist:");
  out.field(0, "cpl file", cplPath);
  out.field(0, "asset map file", assetMapPath);
  out.field(0, "Id", id.text());
  out.field(0, "Annotation text", annotationText);
  out.field(0, "Icon Id", iconId.text());
  out.field(0, "Issue date", issueDate);
  out.field(0, "Issuer", issuer);
  out.field(0, "Creator", creator);
  out.field(0, "Content title text", contentTitleText);
  out.field(0, "Content kind", contentKind);
  out.field(0, "Content version Id", contentVersion.id.text());
  out.field(0, "Content version label text", contentVersion.labelText);

  out.field(0, "Nr ratings", std::to_string(ratings.size()));
  // The entries are used without a null check, here and for the reels and assets below, because an
  // OvDciList never holds null.
  for (const OvDciCplRating* rating : ratings) {
    out.field(1, "Agency", rating->agency);
    out.field(1, "label", rating->label);
  }
  out.field(0, "Nr reels", std::to_string(reels.size()));
  for (int i = 0; i < reels.size(); ++i) {
    out.field(0, "Reel", std::to_string(i));
    out.field(1, "Id", reels[i]->id.text());
    out.field(1, "Annotation text", reels[i]->annotationText);
    for (const OvDciCplAsset* asset : reels[i]->assets) printAsset(out, *asset);
  }
  return out.text();
}
