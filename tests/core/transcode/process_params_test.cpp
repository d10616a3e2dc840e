/*
 * Checks that the job settings behave as typed views over plain dictionaries and arrays. What a
 * setter writes, or an edit through a pointer from a getter, has to show up in the container
 * itself, so the tests edit first and then compare stored values. Absent or mistyped entries read
 * as defaults, whereas a pair or filter index out of range throws OvAssertFailure. The tests share
 * no state beyond the filter helper.
 */
#include "core/transcode/process_params.h"

#include <gtest/gtest.h>

#include "core/base/exception.h"
#include "core/base/status.h"
#include "tests/support/values.h"

namespace {

// The id tells filters of the same name apart, so a test can see which of several "logo" entries
// was replaced, found or kept.
AnyDict filter(const char* name, int on, int id = 0) { return {{"name", name}, {"_on", on}, {"id", id}}; }

TEST(ProcessParams, SettingsAreStoredUnderTheirKeysAndEditedInPlace) {
  ProcessParams params;
  OvEncodingQualityStatsSetup stats;
  stats.addQcLog("psnr.txt", OV_PSNR_LOG_TEXT, OV_PSNR_THRESHOLD_WORST, 2.5, 12);
  params.setQualityLog(stats);
  params.setInOutPoints({seconds(1), seconds(2)});
  params.setFilters({});
  params.setChapterPoints(AnyVector(10, 20));
  params.setAudioChannelMap({});
  params.setSmartRender(2);
  // Both getters return pointers into params, so these edits must appear in the comparison below:
  // the out point goes from 2 to 4 seconds.
  params.inOutPoints()->setOutPoint(seconds(4));
  params.filters()->setFilter("rotate", filter("rotate", 1));

  const AnyDict log{{"file", "psnr.txt"}, {"logType", 0}, {"thrType", 3}, {"segment", 12}, {"threshold", 2.5}};
  const AnyDict expected{{"inOutPoints", AnyVector(seconds(1), seconds(4))},
                         {"filters", AnyDict("rotate", filter("rotate", 1))},
                         {"chapters", AnyVector(10, 20)},
                         {"audioChannelMap", AnyVector()},
                         {"smartRender", 2},
                         {"qualityStats", AnyVector(Any(log))}};
  EXPECT_EQ(params, expected);

  Any file;
  OvPSNRLogThresholdType type{};
  double threshold = 0;
  int segment = 0;
  EXPECT_EQ(params.getQualityStatsSetup()->getLog(0, file, nullptr, &type, &threshold, &segment), OV_OK);
  EXPECT_EQ(AnyVector(file, type, threshold, segment), AnyVector("psnr.txt", 3, 2.5, 12));
  // Only log 0 exists. An index past the end is reported by status, and the output pointers may be
  // null.
  EXPECT_EQ(stats.getLog(1, file, nullptr, nullptr, nullptr, nullptr), OV_ERR_INVALID_PARAM);
}

TEST(ProcessParams, MissingAndMistypedSettingsReadAsDefaults) {
  // Each value has the wrong type: a dictionary for a list, a list for a dictionary, a double for
  // an integer. The chapters are absent.
  ProcessParams params(AnyDict("inOutPoints", AnyDict(), "filters", AnyVector(), "smartRender", 1.0));
  EXPECT_FALSE(params.inOutPoints() || params.filters() || params.chapterPoints() || params.smartRender());
  params.setSmartRender(7);
  // 2 was stored as given in the test above, but 7 is stored as 0.
  EXPECT_EQ(params["smartRender"], Any(0));

  MetaProcessParams meta(AnyDict("do608", 1.0));
  EXPECT_FALSE(meta.doCc608());
  EXPECT_EQ(meta.ccUserDataFmt(), -1);
  meta.setCcMode(true, false, 5, false, true);
  EXPECT_EQ(meta, AnyDict("do608", 1, "do708", 0, "fmt", 5, "valid608_1Fillers", 0, "valid608_2Fillers", 1));
}

TEST(InOutPoints, SettersEditAPairOrAppendTheNext) {
  InOutPoints points;
  EXPECT_THROW(points.setInPoint(1, seconds(1)), OvAssertFailure);
  EXPECT_THROW(points.inPoint(), OvAssertFailure);
  // On an empty list this creates pair 0 with an in point of 0. Index 1 is then the next free
  // pair, which is why the same call threw before.
  points.setOutPoint(seconds(5));
  points.setInPoint(1, seconds(10));
  points.setDuration(2, seconds(4));
  EXPECT_EQ(points, AnyVector(seconds(0), seconds(5), seconds(10), seconds(0), seconds(0), seconds(4)));

  points.move(seconds(2));
  // The in point stays at 10 and the out point becomes 10 + 3 = 13.
  points.setDuration(1, seconds(3));
  EXPECT_EQ(points, AnyVector(seconds(2), seconds(7), seconds(10), seconds(13), seconds(0), seconds(4)));
  EXPECT_EQ(points.duration(1), seconds(3));
  EXPECT_THROW(points.move(3, seconds(1)), OvAssertFailure);
  EXPECT_THROW(points.outPoint(-1), OvAssertFailure);
}

TEST(FiltersState, ListsStandardFiltersByKeyAndThenCustomOnesInOrder) {
  FiltersState state;
  state.setFilter("logo", filter("logo", 1, 1));
  // setFilter replaces the "logo" with id 1, while appendFilter below adds a second one beside it.
  state.setFilter("logo", filter("logo", 0, 2));
  state.appendFilter("rotate", filter("rotate", 0));
  state.appendFilter("brightness", filter("brightness", 1));
  state.appendFilter("logo", filter("logo", 1, 3));
  state.setFilter("cropper", filter("cropper", 1));
  EXPECT_EQ(state.names(false), AnyVector("cropper", "rotate", "logo", "brightness", "logo"));
  EXPECT_EQ(state.names(true), AnyVector("cropper", "brightness", "logo"));
  EXPECT_EQ(state.count(), 5);
  EXPECT_EQ(state.activeCount(), 3);

  EXPECT_EQ(state.indexOf("cropper", -1), 0);
  // The search starts after the given index, so the "logo" at 2 is passed over and the one at 4 is
  // found.
  EXPECT_EQ(state.indexOf("logo", 2), 4);
  EXPECT_EQ(state.indexOf("logo", 4), -1);
  EXPECT_THROW(state.indexOf("logo", 5), OvAssertFailure);
  EXPECT_THROW(state.filterAt(5), OvAssertFailure);

  const AnyDict* logo = state.findFilter("logo", nullptr);
  EXPECT_EQ(*logo, filter("logo", 0, 2));
  EXPECT_EQ(state.findFilter("logo", logo), &state.filterAt(4));
  EXPECT_EQ(state.findFilter("rotate", state.findFilter("rotate", nullptr)), nullptr);

  state.setFilterAt(3, filter("brightness", 0));
  state.set("junk", 1);
  // Drops the filters that are off, and also the "junk" entry, which is no filter.
  state.removeInactive();
  EXPECT_EQ(state, AnyDict("cropper", filter("cropper", 1), "customFilters", AnyVector(Any(filter("logo", 1, 3)))));
}

}  // namespace
