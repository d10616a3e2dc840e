/*
 * Checks the list of user presets: unique names, the modified flag, loading and saving, and the
 * later check that describes, repairs or removes invalid entries. Small helpers build presets and
 * write them to files in the current layout or the 1.x layout, and the tests load those files with
 * different flags. A load first decides whether the file can be read at all, then converts and
 * renames its presets, and leaves it to checkPresets to repair or drop the invalid ones. Most
 * results are compared through summary(), which shows order, names and origin in one string.
 */
#include "core/preset/user_presets.h"

#include "core/xml/xml_parser.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/presets.h"
#include "tests/support/values.h"

namespace {

// The mark travels with the preset through renaming and merging, so a test can tell which of
// several presets ended up under a name.
OvPreset marked(const char* name, int mark) { return AnyDict("name", name, "profile", OV_PROFILE_RAW, "mark", mark); }

// A module record of the 1.x layout holds its name twice, beside the state and inside it.
AnyDict oldModule(const char* name, AnyDict state = {}) {
  state.set("name", name);
  return AnyDict("codec", name, "state", state);
}

AnyDict oldEntry(const Any& name, AnyDict params, const Any& profile = OV_LEGACY_PROFILE_H264) {
  params.set("origProfile", profile);
  return AnyDict("name", name, "params", params);
}

AnyDict oldRawEntry(const Any& name) {
  return oldEntry(name, AnyDict("video", oldModule("rawvenc"), "mux", oldModule("rawmux")));
}

// Gives each test an empty list and a way to write preset files. The root and key are passed
// separately so that a test can also write mismatched files that a load must refuse.
class UserPresets : public PresetTest {
 protected:
  std::string write(const char* root, const char* key, const Any& entries) {
    // The counter gives each call its own path, since some tables hold several files at the same
    // time.
    const std::string path = dir / ovFormat("%d.xml", ++_nrFiles);
    EXPECT_EQ(XmlParser::storeDict(path, AnyDict(key, entries), root, "2.0"), OV_OK);
    return path;
  }
  std::string currentFile(const AnyVector& entries) { return write("UserPresets", "presets", entries); }
  // This file is written with version "2.0" as well, yet a load reports version 1, so the root
  // element and its layout tell the formats apart.
  std::string oldFile(const AnyVector& entries) { return write("userprofiles", "user", entries); }

  /// "name=mark" for each preset.
  std::string summary() const {
    // A preset without a mark shows as 0.
    std::string text;
    for (int i = 0; i < list.count(); ++i) text += ovFormat("%s=%d;", list[i].name(), list[i].getInt32("mark"));
    return text;
  }

  OvUserPresets list;

 private:
  int _nrFiles = 0;
};

TEST_F(UserPresets, NamesStayUniqueAndOnlyChangesCount) {
  EXPECT_EQ(list.append(marked("A", 1)), 0);
  EXPECT_EQ(list.append(marked("B", 2)), 1);
  // The two appends set the flag. Everything from here to the check of modified() is refused or
  // changes nothing, and must leave it cleared.
  list.setModified(false);
  EXPECT_EQ(list.append(marked("A", 3)), -1);
  // Renaming a preset to the name it already has succeeds, since the only holder of that name is
  // the preset itself.
  EXPECT_EQ(list.rename(0, "A"), 0);
  EXPECT_EQ(list.rename("A", "B"), -1);
  EXPECT_EQ(list.rename("X", "Y"), -1);
  EXPECT_EQ(list.remove("X"), -1);
  // A name already in the list is reported with -1, but a built-in preset's name or an index
  // outside the list is a caller's mistake and asserts.
  EXPECT_ASSERTION(list.rename(0, "RAW/YUV"), "name conflict");
  EXPECT_ASSERTION(list.remove(2));
  EXPECT_ASSERTION(list[-1]);
  EXPECT_TRUE(list.get("X").isNull());
  EXPECT_FALSE(list.modified());

  // The steps run in order on one list, each starting from the result of the one before. Setting
  // under "C" keeps that name and ignores the one inside the new preset, and setting under the
  // unknown name "D" appends a copy.
  const std::pair<std::function<void()>, const char*> changes[] = {
      {[&] { list.rename("A", "C"); }, "C=1;B=2;"},
      {[&] { list.set("C", marked("ignored", 4)); }, "C=4;B=2;"},
      {[&] { list.set("D", list[1]); }, "C=4;B=2;D=2;"},
      {[&] { list.remove("B"); }, "C=4;D=2;"},
      {[&] { list.clear(); }, ""}};
  for (const auto& [change, expected] : changes) {
    list.setModified(false);
    change();
    EXPECT_EQ(summary(), expected);
    EXPECT_TRUE(list.modified()) << expected;
  }
}

TEST_F(UserPresets, SettingsTravelFromOnePipeThroughAFileToAnother) {
  addStandIns({OV_PLUGIN_MPEG2_ENCODER, OV_PLUGIN_MPEG_AUDIO_ENCODER, OV_PLUGIN_PS_MUXER});
  const auto source = newPipe(OV_PROFILE_DVD);
  // A width the DVD profile does not start with shows later that the setting itself was carried
  // over, and not just the profile.
  source->setParam("video0/width", 352);
  EXPECT_EQ(list.create("Café", source.get()), OV_OK);
  EXPECT_EQ(list.create("Café", source.get()), OV_ERR_FAILED);
  EXPECT_EQ(list.checkPresets(), 1);
  EXPECT_THAT(list[0].info().utf8(), testing::HasSubstr("mpeg2venc, 352x48"));
  // A failed save keeps the modified flag, so the changes still count as unsaved.
  EXPECT_EQ(list.save(dir / "no/such/folder.xml"), OV_ERR_FILE_WRITE);
  EXPECT_TRUE(list.modified());
  EXPECT_EQ(list.save(dir / "user.xml"), OV_OK);
  EXPECT_FALSE(list.modified());

  OvUserPresets loaded;
  int version = 0;
  EXPECT_EQ(loaded.load(dir / "user.xml", 0, &version), OV_OK);
  EXPECT_EQ(version, 2);
  EXPECT_FALSE(loaded.modified());
  EXPECT_STREQ(loaded.get("Café").shortName(), "Café");
  EXPECT_EQ(loaded[0].info(), list[0].info());
  // The verdict does not travel with the file. checkPresets had judged the original before the
  // save, but the loaded preset has to be judged again, with the plugins present then.
  EXPECT_FALSE(loaded[0].contains("#valid"));

  // The target starts with another profile, so apply has to exchange the muxer and streams and not
  // merely adjust them.
  const auto target = newPipe(OV_PROFILE_RAW);
  EXPECT_EQ(loaded.apply("Other", target.get()), -1);
  EXPECT_EQ(loaded.apply("Café", target.get()), OV_OK);
  EXPECT_STREQ(target->muxer()->name(), OV_PLUGIN_PS_MUXER);
  EXPECT_EQ(target->getParam("video0/width"), 352);
}

TEST_F(UserPresets, FlagsDecideBetweenReplacingAndMerging) {
  const std::string file = currentFile({marked("A", 3), marked("B", 4)});
  // With 0 the file takes the place of the whole list. With 1 a preset of the same name is
  // replaced where it stands, and with 2 it is kept and the new one renamed. A further suffix is
  // added to the last name tried: "A" becomes "A (1)", which is taken, and then "A (1) (2)".
  const std::pair<int, const char*> cases[] = {{0, "A=3;B=4;"},
                                               {4, "A=3;B=4;"},
                                               {1, "A=3;A (1)=2;B=4;"},
                                               {5, "A=3;A (1)=2;B=4;"},
                                               {2, "A=1;A (1)=2;A (1) (2)=3;B=4;"},
                                               {6, "A=1;A (1)=2;A (1) (2)=3;B=4;"}};
  for (auto [flags, expected] : cases) {
    list.clear();
    list.append(marked("A", 1));
    list.append(marked("A (1)", 2));
    EXPECT_EQ(list.load(file, flags), OV_OK);
    EXPECT_EQ(summary(), expected) << flags;
    // The bit of value 4 marks what is loaded as extended and has no influence on replacing or
    // merging.
    EXPECT_EQ(list.back().isOem(), flags >= 4);
    EXPECT_FALSE(list.modified());
  }
}

// Each would be hidden by a built-in preset or an earlier one of the file, so it is renamed as merging renames, and
// the next save keeps it.
TEST_F(UserPresets, APresetThatCouldNotBeFoundByItsNameIsRenamedWithAWarning) {
  const std::string file = currentFile({marked("RAW/YUV", 1), marked("A", 2), marked("B", 3), marked("A", 4)});
  const std::string builtin = "Renamed user preset 'RAW/YUV' to 'RAW/YUV (1)', name conflict";
  const auto second = [](const char* name) {
    return ovFormat("Renamed user preset 'A' to '%s', the file holds an earlier one of that name", name);
  };
  // The preset manager leaves out extended presets of built-in names itself.
  const struct {
    // When merging, A=2 meets the listed A=9 and becomes "A (1)" without a warning, because
    // merging is expected to rename. A=4 clashes with an earlier preset of its own file, so it
    // becomes "A (1) (2)" and is reported. When replacing, A=2 takes the place of A=9, but A=4
    // must not replace A=2 in turn.
    int flags;
    const char* presets;
    std::vector<std::string> warnings;
  } cases[] = {{0, "RAW/YUV (1)=1;A=2;B=3;A (1)=4;", {builtin, second("A (1)")}},
               {OV_PRESETS_MERGE, "A=9;RAW/YUV (1)=1;A (1)=2;B=3;A (1) (2)=4;", {builtin, second("A (1) (2)")}},
               {OV_PRESETS_REPLACE, "A=2;RAW/YUV (1)=1;B=3;A (1)=4;", {builtin, second("A (1)")}},
               {OV_PRESETS_OEM, "RAW/YUV=1;A=2;B=3;A (1)=4;", {second("A (1)")}}};
  for (const auto& [flags, presets, warnings] : cases) {
    list.clear();
    list.append(marked("A", 9));
    LogCapture log;
    EXPECT_EQ(list.load(file, flags), OV_OK);
    EXPECT_EQ(summary(), presets) << flags;
    EXPECT_EQ(log.lines(OV_LOG_WARNING), warnings) << flags;
  }

  // A load and a save keep as many presets as the file held.
  const std::string saved = dir / "saved.xml";
  ASSERT_EQ(list.load(file), OV_OK);
  ASSERT_EQ(list.save(saved), OV_OK);
  OvUserPresets again;
  ASSERT_EQ(again.load(saved), OV_OK);
  EXPECT_EQ(again.count(), 4);
  EXPECT_EQ(again.getNames(), list.getNames());

  // A name that merging gives one preset of the file is no longer free for another.
  const std::pair<AnyVector, const char*> renamed[] = {
      {{marked("A", 2), marked("A (1)", 3)}, "A=9;A (1)=2;A (1) (1)=3;"},
      {{marked("A (1)", 3), marked("A", 2)}, "A=9;A (1)=3;A (1) (2)=2;"}};
  // In the first order "A" takes "A (1)", so the file's own "A (1)" moves on to "A (1) (1)". In
  // the second, "A (1)" is already in the list when "A" arrives, which ends as "A (1) (2)".
  for (const auto& [entries, expected] : renamed) {
    for (const int flags : {OV_PRESETS_MERGE, OV_PRESETS_MERGE | OV_PRESETS_OEM}) {
      list.clear();
      list.append(marked("A", 9));
      EXPECT_EQ(list.load(currentFile(entries), flags), OV_OK);
      EXPECT_EQ(summary(), expected) << flags;
    }
  }

  // Converted 1.x presets go through the same renaming, for built-in names as well as for repeated
  // ones.
  ASSERT_EQ(list.load(oldFile({oldRawEntry("Raw"), oldRawEntry("RAW/YUV"), oldRawEntry("Raw")})), OV_OK);
  EXPECT_EQ(list.getNames(), AnyVector("Raw", "RAW/YUV (1)", "Raw (1)"));
}

TEST_F(UserPresets, ADamagedFileLeavesTheListAsItWas) {
  list.append(marked("Mine", 1));
  const std::string good = readFile(currentFile({marked("A", 2), marked("B", 3)}));
  // The value 7 shows that load resets the version to 0 even when the file cannot be opened.
  int version = 7;
  EXPECT_EQ(list.load(dir / "missing.xml", 0, &version), OV_ERR_FILE_READ);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(list.load(dir.write("cut.xml", good.substr(0, good.size() / 2))), OV_ERR_SYNTAX);
  // Well-formed XML with a foreign root is a plain failure, while a file cut in half is a syntax
  // error.
  EXPECT_EQ(list.load(write("Metafile", "presets", AnyVector())), OV_ERR_FAILED);
  // The extended flag on a 1.x file is the caller's mistake, so it asserts and returns no error
  // code.
  EXPECT_ASSERTION(list.load(oldFile({}), OV_PRESETS_OEM), "cannot use OEM flag for 1.x version presets");

  // What cannot be read as presets at all is a file's fault, not the caller's.
  const struct {
    std::string file;
    const char* reason;
  } unreadable[] = {
      {write("UserPresets", "user", AnyVector()), "no list of presets"},
      {write("UserPresets", "presets", AnyDict("a", 1)), "no list of presets"},
      {currentFile({marked("A", 2), 5}), "invalid preset structure"},
      {currentFile({marked("A", 2), AnyDict("name", "B")}), "invalid preset structure"},
      {currentFile({marked("A", 2), AnyDict("__version__", "2.0")}), "'name' not defined"},
      {currentFile({marked("A", 2), AnyDict("__version__", "2.0", "name", 3)}), "'name' not defined"},
      {oldFile({oldRawEntry("A"), AnyDict("name", "B")}), "preset without 'params'"},
  };
  // Several of these files begin with a good preset. It must not reach the list when a later entry
  // is refused, even though merging would otherwise add it.
  for (const auto& [file, reason] : unreadable) {
    LogCapture log;
    EXPECT_EQ(list.load(file, OV_PRESETS_MERGE), OV_ERR_SYNTAX) << reason;
    EXPECT_TRUE(log.contains(ovFormat("Can not read user presets from '%s': %s", file.c_str(), reason))) << reason;
  }
  EXPECT_EQ(summary(), "Mine=1;");
  // The flag still stands from the append at the start, because a failed load does not clear it.
  EXPECT_TRUE(list.modified());
}

// A preset that lacks what every preset has is kept as the file holds it, and found invalid whenever it is asked.
TEST_F(UserPresets, AMalformedPresetOfAFileIsKeptAndFoundInvalid) {
  // Both entries have a version and a name, which is enough for the load to accept them. Each
  // lacks one other key, so they fail only when they are judged.
  const AnyDict noProfile("__version__", "2.0", "name", "No profile", "custom", 1, "mark", 2);
  const AnyDict noCustom("__version__", "2.0", "name", "No custom", "profile", OV_PROFILE_RAW);
  // Extended presets need no encoders to be valid.
  ASSERT_EQ(list.load(currentFile({marked("A", 1), noProfile, noCustom}), OV_PRESETS_OEM), OV_OK);
  ASSERT_EQ(list.count(), 3);
  EXPECT_TRUE(list[1].error() == "OvPreset: invalid object");
  EXPECT_TRUE(list[2].error() == "OvPreset: invalid object");
  // Works on a copy, from which the two keys added on the way through the file and the load are
  // taken out again before comparing.
  AnyDict read = list[1];
  read.remove("__class__");  // Given by the element that a dictionary without a class is written as.
  read.remove("#oem");
  EXPECT_EQ(read, noProfile);

  EXPECT_FALSE(list[1].isValid());
  EXPECT_FALSE(list[2].isValid());
  // Only "A" counts as valid. Substitution cannot repair a preset whose basic structure is
  // incomplete, and such presets stay in the list until a check is told to remove them.
  EXPECT_EQ(list.checkPresets(OV_PRESETS_DESCRIBE_INVALID | OV_PRESETS_SUBSTITUTE), 1);
  EXPECT_EQ(list[1]["#err"], "OvPreset: invalid object");
  EXPECT_EQ(list.checkPresets(OV_PRESETS_REMOVE_INVALID), 1);
  EXPECT_EQ(summary(), "A=1;");
}

TEST_F(UserPresets, Version1PresetsAreConvertedAndThenRepairedBySubstitution) {
  // The plain H264 encoder is deliberately absent here: conversion will name it, and only
  // substitution can then lead to the broadcast encoder.
  addStandIns({OV_PLUGIN_H264_BROADCAST_ENCODER, OV_PLUGIN_AC3_PRO_ENCODER, OV_PLUGIN_TS_MUXER});
  const AnyDict video("profile", 30, "settingsDict", AnyDict("video_type", 5));
  const AnyDict params("video", oldModule(OV_PLUGIN_H264_OLD_ENCODER, video), "audio", oldModule(OV_PLUGIN_AC3_ENCODER),
                       "mux", oldModule(OV_PLUGIN_TS_OLD_MUXER, AnyDict("profile", 30)));
  int version = 0;
  ASSERT_EQ(list.load(oldFile(AnyVector(Any(oldEntry(u"Télé", params)))), 0, &version), OV_OK);
  EXPECT_EQ(version, 1);

  // The reference is kept across the checks below, so it shows what checkPresets does to the
  // stored preset.
  const OvPreset& preset = list.get("Télé");
  EXPECT_EQ(preset.profile(), OV_PROFILE_H264_HIGH);
  EXPECT_EQ(preset.muxerParams(), AnyDict("name", OV_PLUGIN_TS_MUXER, "profile", OV_PROFILE_H264_HIGH));
  // Conversion renames the old encoder and carries its settings over unchanged, while "video_type"
  // and the old profile 30 lead to the High profile.
  const AnyDict newVideo("name", OV_PLUGIN_H264_ENCODER, "profile", OV_PROFILE_H264_HIGH, "settingsDict",
                         video["settingsDict"]);
  EXPECT_EQ(preset["streams"], AnyVector(AnyDict("type", OV_STREAM_VIDEO, "stream", AnyDict(), "codec", newVideo),
                                         AnyDict("type", OV_STREAM_AUDIO, "stream", AnyDict(), "codec",
                                                 AnyDict("name", OV_PLUGIN_AC3_PRO_ENCODER))));
  EXPECT_EQ(preset["#valid"], 0);
  EXPECT_EQ(list.checkPresets(OV_PRESETS_DESCRIBE_INVALID), 0);
  // The description lists only the muxer while the video encoder is not available.
  EXPECT_EQ(preset.info(), "Format: tsmux");

  // With both flags set, substitution has to come before removal, or the preset would be dropped
  // before it could be repaired.
  ASSERT_EQ(list.checkPresets(OV_PRESETS_SUBSTITUTE | OV_PRESETS_REMOVE_INVALID), 1);
  EXPECT_THAT(preset.info().utf8(), testing::HasSubstr("Video: h264venc_broadcast"));
  EXPECT_FALSE(preset.error().isValid());
}

TEST_F(UserPresets, Version1EntriesThatCannotBeConvertedAreSkipped) {
  const AnyDict mux = oldModule("rawmux");
  const AnyDict dvd = oldModule(OV_PLUGIN_MPEG2_ENCODER, AnyDict("type", 4));
  // An entry that is no dictionary, a name that is no string and a profile given as text are each
  // passed over, and the load goes on with the next entry. "Disc" differs from the rest: its base
  // is known but its plugins are missing, so it is kept as invalid.
  const std::string file = oldFile({5, oldRawEntry(7), oldEntry("Text", {}, "1"), oldRawEntry("Raw"),
                                    oldEntry("Unknown", AnyDict("video", oldModule("other"))),
                                    oldEntry("No muxer", AnyDict("video", oldModule("rawvenc"))),
                                    oldEntry("Empty", AnyDict("mux", mux), OV_LEGACY_PROFILE_RAW),
                                    oldEntry("Disc", AnyDict("video", dvd, "mux", mux))});
  LogCapture log;
  EXPECT_EQ(list.load(file), OV_OK);
  EXPECT_EQ(list.getNames(), AnyVector("Raw", "Disc"));
  EXPECT_TRUE(list[0].isValid());
  EXPECT_EQ(list[1].error(), "Base profile 'DVD' not available - missing plugins?");
  for (const char* line : {"Skipping preset 'Unknown , base profile H264(16777246) not available.",
                           "Skipping preset 'No muxer', muxer record not present",
                           "Skipping preset 'Empty', no video or audio records found.",
                           "Disabled preset 'Disc', base profile DVD (33816577) not available."}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }

  list.load(file, OV_PRESETS_REPLACE);
  // The load before this one replaced both presets by name and added none. When both flags are
  // given, merging wins, so the same file now adds renamed copies.
  list.load(file, OV_PRESETS_REPLACE | OV_PRESETS_MERGE);
  EXPECT_EQ(list.getNames(), AnyVector("Raw", "Disc", "Raw (1)", "Disc (1)"));
}

TEST_F(UserPresets, CheckingDescribesOrRemovesInvalidPresets) {
  const AnyVector codec(Any(AnyDict("codec", AnyDict("name", "x"))));
  // The three presets differ in how much there is to describe: "Bare" has neither muxer nor
  // streams, "Older" keeps its streams in a dictionary by kind, and "Untried" is extended and so
  // counts as valid although its muxer does not exist.
  list.append(OvPreset(OV_PROFILE_DVD, "Bare"));
  list.append(AnyDict("name", "Older", "streams", AnyDict("vids", codec, "auds", codec)));
  list.append(AnyDict("name", "Untried", "profile", OV_PROFILE_RAW, "#oem", 1, "muxer", AnyDict("name", "gone")));
  EXPECT_EQ(list.checkPresets(), 1);
  EXPECT_EQ(list[2].info(), "Format: gone");
  list.setModified(false);
  // A second check finds nothing new to write, so it must not mark the list as modified.
  EXPECT_EQ(list.checkPresets(), 1);
  EXPECT_FALSE(list.modified());

  // Describing stores a text in the invalid presets, which is a change to the list. A preset with
  // nothing to describe gets a fixed text instead of an empty one.
  EXPECT_EQ(list.checkPresets(OV_PRESETS_DESCRIBE_INVALID), 1);
  EXPECT_TRUE(list.modified());
  EXPECT_EQ(list[0].info(), "Info not available");
  EXPECT_EQ(list[1].info(), "Video: x; Audio: x");
  EXPECT_EQ(list.checkPresets(OV_PRESETS_REMOVE_INVALID), 1);
  EXPECT_EQ(summary(), "Untried=0;");
}

}  // namespace
