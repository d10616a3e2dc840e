#include "core/preset/preset_manager.h"

#include <stdexcept>

#include "core/codec/library.h"
#include "core/preset/codec_compat.h"
#include "core/preset/user_presets.h"
#include "tests/support/allocations.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"
#include "tests/support/presets.h"
#include "tests/support/values.h"

namespace {

constexpr int kVideo = OV_INTERFACE_VIDEO_ENCODER;
constexpr int kAudio = OV_INTERFACE_AUDIO_ENCODER;

// Taking the element as Any picks the same list constructor whatever the argument was, so the
// result is a list of one element.
AnyVector only(const Any& element) { return AnyVector(element); }

class PresetManager : public PresetTest {
 protected:
  /// Empty when there is none.
  const OvPreset& builtin(int profile) const { return presets.builtinPreset(presets.findByProfile(profile)); }

  // The entries of a group are indices into the extended presets and are resolved here to names,
  // in group order. The group has to exist, since the result of findByName is used as it is.
  AnyVector namesInGroup(const char* name) const {
    const PresetGroupList& groups = presets.extendedGroups();
    AnyVector names;
    const PresetGroup& group = groups[groups.findByName(name)];
    for (int i = 0; i < group.size(); ++i) names.append(presets.extendedPreset(group.preset(i)).name());
    return names;
  }
};

// Does without the fixture because it starts and stops the library itself. The first update clears
// what earlier tests may have left in the shared manager.
TEST(PresetManagerStart, IsEmptyUntilUpdatedAndThenHasTheTwoUncompressedPresets) {
  // The presets outlive the library's stop; an update while it is stopped empties them.
  ovPresetMgr()->update();
  init_wrapper(nullptr);
  OvPresetMgr& presets = *ovPresetMgr();
  // While the list is empty, OV_NO_PROFILE is still an ordinary question answered with -1, but
  // asking for a real profile is an assertion.
  EXPECT_EQ(presets.findByProfile(OV_NO_PROFILE), -1);
  EXPECT_ASSERTION(presets.findByProfile(OV_PROFILE_RAW));

  presets.update();
  EXPECT_EQ(presets.builtinPresets().getNames(), AnyVector("RAW/YUV", "Uncompressed AVI"));
  EXPECT_EQ(presets.builtinPreset(1), AnyDict("__class__", "Preset", "__version__", "2.0", "custom", 0, "profile",
                                              0x2160010, "name", "Uncompressed AVI", "videoCodecs", only("rawvenc"),
                                              "audioCodecs", only("rawaenc"), "muxers", only("rawavimux")));
  ASSERT_EQ(presets.builtinGroups().size(), 1);
  EXPECT_EQ(presets.builtinGroups()[0].id, 124);
  EXPECT_EQ(presets.builtinGroups()[0].presets, AnyVector(0, 1));
  // An interface of 0 does not filter, so both the video and the audio encoder are listed.
  EXPECT_EQ(presets.getCompatible("rawmux", 0), AnyVector("rawvenc", "rawaenc"));
  // Two registered modules that do not fit together give false, while a name that is not
  // registered is treated as a caller's error.
  EXPECT_FALSE(presets.isCompatible("rawvenc", "memmux"));
  EXPECT_ASSERTION(presets.isCompatible("rawvenc", "nomux"));

  cleanup_wrapper();
  presets.update();
  EXPECT_TRUE(presets.extendedPresets().empty());
  EXPECT_EQ(presets.extendedGroups().size(), 0);
}

TEST_F(PresetManager, AFolderScanBuildsThePresets) {
  addModule(OV_PLUGIN_MPEG2_ENCODER, "testvenc");
  // Adding the module and the failed scan leave the presets as they were; the successful scan
  // below is what rebuilds them, and the new encoder then puts an MPEG-2 preset in front.
  EXPECT_EQ(ov_registry()->scanFolder(dir.path()), OV_ERR_FAILED);
  EXPECT_STREQ(presets.builtinPreset(0).name(), "RAW/YUV");
  EXPECT_EQ(ov_registry()->scanFolder(testPluginFolder()), OV_OK);
  EXPECT_STREQ(presets.builtinPreset(0).name(), "MPEG-2 422");
}

TEST_F(PresetManager, AllPluginsGiveEveryPresetInExactlyOneGroup) {
  addAllStandIns();
  const OvPresetList& list = presets.builtinPresets();
  const PresetGroupList& groups = presets.builtinGroups();
  // The totals here and at the end cover the whole set of presets and pairs, so they change
  // whenever a preset, a group or a matching pair is added or removed.
  EXPECT_EQ(list.count(), 116);
  EXPECT_EQ(groups.size(), 29);
  for (int i = 0; i < list.count(); ++i) {
    const OvPreset& preset = list[i];
    SCOPED_TRACE(preset.name());
    // Finding the index again by name, and by the profile after a round trip through its symbol,
    // shows that both are unique in the list.
    EXPECT_EQ(list.indexOf(preset.name()), i);
    EXPECT_EQ(presets.findByProfile(ovSymToProfile(ovProfileToSym(preset.profile()))), i);
    const int group = groups.findByPresetProfile(list, preset.profile());
    EXPECT_GE(group, 0);
    // The search continues behind the group just found, so -1 means that no second group holds the
    // preset.
    EXPECT_EQ(groups.findByPresetName(list, preset.name(), group), -1);
    EXPECT_FALSE(preset.getCompatible(nullptr, kVideo).empty());
  }
  for (int profile : {OV_PROFILE_UV_PD, OV_PROFILE_MVC_STEREO_HIGH, OV_LEGACY_PROFILE_RAW, 3}) {
    EXPECT_FALSE(presets.profileAvailable(profile)) << profile;
  }

  EXPECT_STREQ(list.front().name(), "PSP H.264 Highest Resolution");
  EXPECT_STREQ(list.back().name(), "VC-3 Generic");
  EXPECT_EQ(list.front().videoCodecs(), AnyVector(OV_PLUGIN_H264_HARDWARE_ENCODER, OV_PLUGIN_H264_BROADCAST_ENCODER,
                                                  OV_PLUGIN_H264_ENCODER, OV_PLUGIN_H264_MEDIA_SDK_ENCODER));
  EXPECT_EQ(builtin(OV_PROFILE_DCI_2K).audioCodecs(),
            AnyVector(OV_PLUGIN_AAC_ENCODER, OV_PLUGIN_LPCM_ENCODER, "rawaenc", OV_PLUGIN_LPCM_ENCODER));
  EXPECT_EQ(namesInGroup("3GP"), AnyVector("3GP H.263", "3GP MPEG-4", "3GP H.264"));

  int pairs = 0;
  for (const Any& muxer : ov_registry()->modules(OV_INTERFACE_MUXER)) {
    pairs += presets.getCompatible(muxer.asDict().getString("name"), 0).size();
  }
  EXPECT_EQ(pairs, 136);
}

TEST_F(PresetManager, PresetsListWhatIsRegisteredAndNeedTheirModules) {
  addStandIns({OV_PLUGIN_MPEG2_ENCODER, OV_PLUGIN_DV_ENCODER, OV_PLUGIN_DIVX_H264_ENCODER});
  EXPECT_EQ(builtin(OV_PROFILE_MPEG2_MAIN).muxers(), only("rawmux"));
  EXPECT_EQ(builtin(OV_PROFILE_DVD).muxers(), AnyVector(OV_PLUGIN_PS_MUXER, "rawmux"));

  // The modules stay registered from one row to the next, so the order matters: a row may rely on
  // those before it, and its own module must not have been added earlier.
  const struct {
    int profile;
    const char* lastNeeded;
  } cases[] = {{OV_PROFILE_VCD, OV_PLUGIN_MPEG_AUDIO_ENCODER},     {OV_PROFILE_DV, OV_PLUGIN_DV_OLD_MUXER},
               {OV_PROFILE_DIVX7_DPS_HD, OV_PLUGIN_DTS_ENCODER},   {OV_PROFILE_DIVX7_DPS_MOBILE, OV_PLUGIN_AAC_ENCODER},
               {OV_PROFILE_XDCAM_EX_1920, OV_PLUGIN_LPCM_ENCODER}, {OV_PROFILE_DVCAM, OV_PLUGIN_MXF_MUXER},
               {OV_PROFILE_GPU, OV_PLUGIN_H264_OPENCL_ENCODER}};
  for (auto [profile, lastNeeded] : cases) {
    EXPECT_FALSE(presets.profileAvailable(profile)) << lastNeeded;
    addStandIns({lastNeeded});
    EXPECT_TRUE(presets.profileAvailable(profile)) << lastNeeded;
  }
  // The old DV muxer completed this profile in the loop, yet now that the MXF muxer is registered
  // too, the preset names that one alone.
  EXPECT_EQ(builtin(OV_PROFILE_DV).muxers(), only(OV_PLUGIN_MXF_MUXER));
}

TEST_F(PresetManager, CompatibilityNarrowsWithTheProfile) {
  addAllStandIns();
  // The answer for one pair can change with the profile. LPCM in MP4 is refused in general but
  // allowed for XDCAM EX, and AMR in MP4 is allowed in general but refused for Flash. UV_PD has no
  // preset, and there AMR gets the same answer as without a profile.
  const struct {
    const char* codec;
    const char* muxer;
    int profile;
    bool expected;
  } cases[] = {
      {OV_PLUGIN_WMA_ENCODER, "rawmux", OV_PROFILE_VC1_MAIN, false},
      {OV_PLUGIN_LPCM_ENCODER, OV_PLUGIN_MJ2_MUXER, OV_PROFILE_DCI_LOSSY, false},
      {OV_PLUGIN_LPCM_ENCODER, OV_PLUGIN_MP4_MUXER, OV_PROFILE_H264_MAIN, false},
      {OV_PLUGIN_LPCM_ENCODER, OV_PLUGIN_MP4_MUXER, OV_NO_PROFILE, false},
      {OV_PLUGIN_LPCM_ENCODER, OV_PLUGIN_MP4_MUXER, OV_PROFILE_XDCAM_EX_1280, true},
      {OV_PLUGIN_AMR_ENCODER, OV_PLUGIN_MP4_MUXER, OV_NO_PROFILE, true},
      {OV_PLUGIN_AMR_ENCODER, OV_PLUGIN_MP4_MUXER, OV_PROFILE_UV_PD, true},
      {OV_PLUGIN_AMR_ENCODER, OV_PLUGIN_MP4_MUXER, OV_PROFILE_3GP_H264, true},
      {OV_PLUGIN_AMR_ENCODER, OV_PLUGIN_MP4_MUXER, OV_PROFILE_FLASH_LOW, false},
      {OV_PLUGIN_AAC_ENCODER, OV_PLUGIN_TS_MUXER, OV_PROFILE_FLASH_LOW, false},
  };
  for (auto [codec, muxer, profile, expected] : cases) {
    EXPECT_EQ(presets.isCompatible(codec, muxer, profile), expected) << codec << ' ' << muxer << ' ' << profile;
  }
  // The order of the registry, and that of the preset.
  EXPECT_EQ(presets.getCompatible(OV_PLUGIN_DV_AVI_MUXER, kVideo),
            AnyVector(OV_PLUGIN_DV_ENCODER, OV_PLUGIN_DV_OLD_ENCODER));
  EXPECT_EQ(presets.getCompatible(OV_PLUGIN_DV_AVI_MUXER, kVideo, OV_PROFILE_DVAVI_DV),
            AnyVector(OV_PLUGIN_DV_OLD_ENCODER, OV_PLUGIN_DV_ENCODER));
  EXPECT_EQ(presets.getCompatible(OV_PLUGIN_MJ2_MUXER, kAudio, OV_PROFILE_DCI_LOSSY), only(OV_PLUGIN_AAC_ENCODER));
  // Passing OV_NO_PROFILE yields an empty list, whereas leaving the argument out lists encoders,
  // as the first test does for rawmux.
  EXPECT_EQ(presets.getCompatible("rawmux", kAudio, OV_NO_PROFILE), AnyVector());
}

TEST_F(PresetManager, CompatibilityTableHoldsEachPairOnce) {
  CodecCompat table;
  // The table must be initialised before the first pair is set.
  EXPECT_ASSERTION(table.set("testvenc", "testmux", true));
  table.init();
  table.set("testvenc", "testmux", true);
  // Setting a pair again adds no second entry, a pair set to false is not listed, and the last
  // value set for a pair counts.
  table.set("testvenc", "testmux", true);
  table.set("testaenc", "testmux", false);
  EXPECT_EQ(table["testmux"], only("testvenc"));
  table.set("testvenc", "testmux", false);
  EXPECT_FALSE(table.isCompatible("testvenc", "testmux"));
}

TEST_F(PresetManager, OnlyTheH264EncodersSubstituteEachOther) {
  // Asks for a substitute of the broadcast encoder with the given profile id nested in the
  // settings. The id decides: 3 allows the plain encoder and 4 does not, and the text "3" is not
  // taken for the number.
  const auto forBroadcast = [&](const Any& id) {
    return presets.getSubstitute(OV_PLUGIN_H264_BROADCAST_ENCODER,
                                 AnyDict("codec", AnyDict("settingsDict", AnyDict("profile_id", id))));
  };
  EXPECT_STREQ(presets.getSubstitute(OV_PLUGIN_H264_ENCODER, {}), OV_PLUGIN_H264_BROADCAST_ENCODER);
  EXPECT_STREQ(forBroadcast(3), OV_PLUGIN_H264_ENCODER);
  EXPECT_EQ(forBroadcast(4), nullptr);
  EXPECT_EQ(forBroadcast("3"), nullptr);
  EXPECT_EQ(presets.getSubstitute(OV_PLUGIN_VC1_ENCODER, {}), nullptr);
}

TEST_F(PresetManager, ExtendedPresetsJoinGroupsAndOutlastAnUpdate) {
  addStandIns({OV_PLUGIN_VC3_ENCODER});
  OvUserPresets file;
  const auto add = [&](const char* name, int profile, const char* group) {
    file.append(AnyDict("name", name, "profile", profile, "PresetMeta", AnyDict("preferredGroup", group)));
  };
  // The rows differ in one respect each: a known preferred group, an unknown one, a base profile
  // that is not available, a name that a built-in preset has, and a base profile whose encoder is
  // registered later on.
  add("Moved", OV_PROFILE_RAW, "Custom");
  add("Stays", OV_PROFILE_RAW, "No such group");
  add("Legacy", OV_LEGACY_PROFILE_RAW, "Custom");
  add("RAW/YUV", OV_PROFILE_RAW, "Custom");
  add("Later", OV_PROFILE_SVC, "Uncompressed");
  ASSERT_EQ(file.save(dir / "oem.xml"), OV_OK);

  LogCapture log;
  EXPECT_EQ(presets.loadOemPresets(dir / "oem.xml"), OV_OK);
  EXPECT_EQ(namesInGroup("Custom"), AnyVector("VC-3 Generic", "Moved"));
  // With an unknown preferred group the preset falls back to the group of its base profile.
  EXPECT_EQ(namesInGroup("Uncompressed"), AnyVector("RAW/YUV", "Uncompressed AVI", "Stays"));
  EXPECT_THAT(log.lines(OV_LOG_WARNING),
              testing::ElementsAre("Skipped extended preset 'Legacy', base profile not available.",
                                   "Skipped extended preset 'RAW/YUV', name conflict",
                                   "Skipped extended preset 'Later', base profile not available."));
  // Three built-in presets occupy the indices 0 to 2, so the loaded ones start at 3.
  EXPECT_TRUE(presets.extendedPreset(3).isOem());
  EXPECT_TRUE(presets.extendedPreset(3).isValid());
  // The built-in group keeps its single preset; "Moved" was added to the extended groups alone.
  EXPECT_EQ(presets.builtinGroups()[0].size(), 1);

  EXPECT_EQ(presets.loadOemPresets(dir / "missing.xml"), OV_ERR_FILE_READ);
  addStandIns({OV_PLUGIN_SVC_ENCODER});
  // The failed load kept the presets loaded before. The new encoder causes a rebuild, and "Later",
  // skipped the first time, now finds its base profile.
  EXPECT_EQ(namesInGroup("Uncompressed"), AnyVector("RAW/YUV", "Uncompressed AVI", "Stays", "Later"));
  presets.loadOemPresets(dir / "oem.xml");
  // A name already taken by a loaded preset gets a number, unlike a clash with a built-in preset,
  // which is skipped.
  EXPECT_TRUE(presets.extendedPresets().contains("Moved (1)"));
  presets.clearOemPresets();
  EXPECT_EQ(presets.extendedPresets(), presets.builtinPresets());
}

TEST_F(PresetManager, HandsOutRecordsThatReadingNeverChanges) {
  OvUserPresets file;
  file.append(AnyDict("name", "Mine", "profile", OV_PROFILE_RAW, "PresetMeta", AnyDict("preferredGroup", "Custom")));
  ASSERT_EQ(file.save(dir / "oem.xml"), OV_OK);
  ASSERT_EQ(presets.loadOemPresets(dir / "oem.xml"), OV_OK);
  // Makes sure that a loaded preset is among those read below, since its record comes from a file
  // and not from the built-in list.
  ASSERT_EQ(presets.extendedPresets().count(), presets.builtinPresets().count() + 1);

  // The shared lists are read from any thread, so a read must not write, not even to allocate.
  const AllocationCounter allocations;
  for (const OvPresetList* list : {&presets.builtinPresets(), &presets.extendedPresets(), &file.list()}) {
    for (int i = 0; i < list->count(); ++i) list->at(i).presetMeta();
  }
  const OvPresetMeta* meta = presets.extendedPresets().back().presetMeta();
  EXPECT_EQ(allocations.count(), 0);
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->preferredGroup(), "Custom");
}

TEST(PresetGroups, AreExtendedByIdAndKeepTheirNamesApart) {
  PresetGroupList groups;
  groups.addToGroup(7, "A", AnyVector(1, 2));
  groups.addToGroup(8, "B", only(2));
  // The id decides which group is meant: the name given here is not used, and the presets are
  // merged without repeating 2.
  groups.addToGroup(7, "ignored", AnyVector(2, 3));
  EXPECT_EQ(groups[groups.findByName("A")].presets, AnyVector(1, 2, 3));
  // Preset 2 is in both groups. The second argument is the group to continue behind, so 0 finds
  // group 1, and 1 finds nothing more.
  EXPECT_EQ(groups.findByPresetIndex(2, 0), 1);
  EXPECT_EQ(groups.findByPresetIndex(2, 1), -1);
  // A new id must bring a name of its own, and the preset list may hold numbers but not text.
  EXPECT_ASSERTION(groups.addToGroup(9, "A", {}), "addToGroup: groupName already taken");
  EXPECT_ASSERTION(groups.addToGroup(8, "B", only("4")), "PresetGroup.update: invalid data type");
  EXPECT_ASSERTION(groups.findByPresetName({}, "X"), "container doesn't contain name");
  EXPECT_THROW(groups.at(-1), std::out_of_range);
}

}  // namespace
