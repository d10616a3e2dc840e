/*
 * Checks how presets are completed from dictionaries, judged valid or invalid, rebased, listed and
 * read back from an encode pipe. Whether a preset is valid depends on the plugins present at that
 * moment, so tests call addStandIns before they expect a valid one. A verdict can be stored in the
 * preset under "#valid", and several tests remove or look up that key to tell a stored answer from
 * a fresh one. Because presets compare equal to plain dictionaries, whole results are checked at
 * once.
 */
#include "core/preset/preset.h"

#include "core/codec/library.h"
#include "core/preset/user_presets.h"
#include "tests/support/assertions.h"
#include "tests/support/presets.h"
#include "tests/support/values.h"

namespace {

using Preset = PresetTest;

AnyDict stream(int type, const char* codec, int profile = OV_PROFILE_RAW) {
  return AnyDict("type", type, "codec", AnyDict("name", codec, "profile", profile));
}

TEST_F(Preset, ADictionaryIsCompleted) {
  // The given "__class__" is overwritten, not kept, while the UTF-16 name compares equal to its
  // UTF-8 form. The missing profile becomes -1, which is why the completed preset is still
  // invalid.
  const OvPreset preset(AnyDict("name", u"Café", "__class__", "Other"));
  EXPECT_EQ(preset, AnyDict("__class__", "Preset", "__version__", "2.0", "custom", 1, "name", "Café", "profile", -1));
  EXPECT_FALSE(preset.isValid());
  EXPECT_EQ(preset.error(), "Uninitialized preset object?");
  EXPECT_STREQ(OvPreset().name(), "<invalid>");
}

TEST_F(Preset, ACustomPresetAllowsWhatItsBaseDoesOnceThatExists) {
  OvPreset preset(OV_PROFILE_VC3_GENERIC, "Mine");
  EXPECT_EQ(preset.getBasePreset(), nullptr);
  EXPECT_TRUE(preset.videoCodecs().isNull());
  EXPECT_EQ(preset.defaultMuxer(), nullptr);
  EXPECT_FALSE(preset.isValid());
  EXPECT_EQ(preset.error(), "Base profile 'VC3_GENERIC' not available - missing plugins?");

  // The preset object is the one that had no base a moment ago. It looks the base up at each call,
  // so it needs no rebuilding once the plugins appear.
  addStandIns({OV_PLUGIN_VC3_ENCODER, OV_PLUGIN_MXF_MUXER});
  EXPECT_STREQ(preset.defaultMuxer(), "rawmux");
  EXPECT_TRUE(preset.isCompatible("rawaenc"));
  // Without a muxer of its own the preset accepts what goes with the base's "rawmux", including
  // "rawaenc". Its own MXF muxer narrows that choice.
  preset.set("muxer", AnyDict("name", OV_PLUGIN_MXF_MUXER));
  EXPECT_FALSE(preset.isCompatible("rawaenc"));
  EXPECT_EQ(preset.getCompatible(nullptr, OV_INTERFACE_VIDEO_ENCODER), AnyVector(Any(OV_PLUGIN_VC3_ENCODER)));
  EXPECT_ASSERTION(preset.codecs(OV_INTERFACE_MUXER));

  // The first isValid() call stored its negative verdict in this writable preset, and neither the
  // new plugins nor set("muxer") clears it. Only removing "#valid" brings a new judgement.
  EXPECT_FALSE(preset.isValid());
  preset.remove("#valid");
  EXPECT_TRUE(preset.isValid());
}

TEST_F(Preset, OnlyUserPresetsTakeANameOrACommand) {
  OvPreset preset(OV_PROFILE_RAW, "Mine");
  preset.set("extension", 5);
  preset.setPostprocessCmd(u"notify");
  EXPECT_EQ(preset.postprocessCmd(), u"notify");
  // An empty command clears the entry: it reads back as no value, not as an empty string.
  preset.setPostprocessCmd("");
  EXPECT_FALSE(preset.postprocessCmd().isValid());
  EXPECT_ASSERTION(preset.setName("RAW/YUV"), "name conflict");
  EXPECT_ASSERTION(preset.setInfo(5), "OvPreset.setInfo: invalid argument");

  // From here the preset counts as extended, and it refuses the same edits as a built-in one.
  preset.setOem(true);
  for (OvPreset fixed : {preset, presets.builtinPreset(0)}) {
    EXPECT_ASSERTION(fixed.setName("New"), "allowed only for user presets");
    EXPECT_ASSERTION(fixed.setPostprocessCmd("notify"));
  }
}

TEST_F(Preset, StreamsAreFoundByTypeNumberAndCodec) {
  // Video streams sit at positions 0 and 2, so a stream's number within its type differs from its
  // position in the vector. The last entry has no codec at all.
  const AnyVector streams(stream(OV_STREAM_VIDEO, "a"), stream(OV_STREAM_AUDIO, "b"), stream(OV_STREAM_VIDEO, "c"),
                          AnyDict("type", OV_STREAM_SUBPIC));
  const OvPreset preset(AnyDict("streams", streams));
  EXPECT_EQ(preset.nrStreams(OV_STREAM_VIDEO | OV_STREAM_SUBPIC), 3);
  // The index counts streams of the given type, and expected is the position in the vector. Index
  // 5 falls back to the last video stream, at position 2. Index 1 with codec "a" goes back to
  // position 0, but index 0 with codec "c" does not look ahead to position 2 and finds nothing.
  const struct {
    int type;
    int index;
    const char* codec;
    int expected;
  } cases[] = {{OV_STREAM_VIDEO, 0, nullptr, 0}, {OV_STREAM_VIDEO, 5, nullptr, 2}, {OV_STREAM_VIDEO, 1, "a", 0},
               {OV_STREAM_VIDEO, 0, "c", -1},    {OV_STREAM_VIDEO, -1, "a", 0},    {OV_STREAM_SUBPIC, 0, "a", -1}};
  for (auto [type, index, codec, expected] : cases) {
    EXPECT_EQ(preset.streamParams(type, index, codec), streams[expected].asDict()) << type << ' ' << index;
  }
  // Unlike nrStreams, which counts over a mask of types, this lookup takes a single type.
  EXPECT_ASSERTION(preset.streamParams(OV_STREAM_VIDEO | OV_STREAM_AUDIO, 0));
  EXPECT_ASSERTION(presets.builtinPreset(0).streamParams(OV_STREAM_VIDEO, 0),
                   "builtin presets contain no stream params");
}

TEST_F(Preset, RebasingChangesOnlyThePresetsOwnProfile) {
  // The audio stream keeps profile 7 whatever is passed in, and the last stream has no codec.
  // Rebasing must leave both alone while it changes the preset, its muxer and the video codec
  // together.
  const auto withProfile = [](int profile) {
    return OvPreset(AnyDict("profile", profile, "muxer", AnyDict("profile", profile), "streams",
                            AnyVector(stream(OV_STREAM_VIDEO, "a", profile), stream(OV_STREAM_AUDIO, "b", 7),
                                      AnyDict("type", OV_STREAM_SUBPIC))));
  };
  EXPECT_EQ(withProfile(OV_PROFILE_RAW).toNone(), withProfile(0x2000000));
  EXPECT_EQ(presets.builtinPreset(0).toNone(), presets.builtinPreset(0));
}

TEST_F(Preset, ListsHandOutTheStoredElements) {
  OvPresetList list;
  EXPECT_ASSERTION(list.indexOf(OV_PROFILE_DVD));
  const AnyDict meta("palRange", Any(), "sizeRange", 3, "disableAdvanced", AnyDict("video", 1, "muxer", 0));
  // append returns the stored element, so this set changes the preset inside the list and not a
  // temporary copy.
  list.append(OvPreset(OV_PROFILE_DVD, "A")).set("PresetMeta", meta);
  list.append(OvPreset(OV_PROFILE_DVD, "B"));
  // The second argument is the position after which the search starts: 0 skips "A" and finds "B"
  // at 1, and 1 leaves nothing to find, which asserts.
  EXPECT_EQ(list.indexOf(OV_PROFILE_DVD, 0), 1);
  EXPECT_ASSERTION(list.indexOf(OV_PROFILE_DVD, 1));
  EXPECT_TRUE(list[2].isNull());
  // A const read judges the preset but keeps no verdict; a read through the list that may be written keeps it.
  EXPECT_FALSE(std::as_const(list)[1].isValid());
  EXPECT_FALSE(list[1].contains("#valid"));
  EXPECT_FALSE(list[1].isValid());
  EXPECT_EQ(list[1]["#valid"], 0);

  // The meta object reads straight from the list's own data. An entry that is present but empty,
  // such as "palRange", reads as null just like a missing one.
  const OvPresetMeta& stored = *list[0].presetMeta();
  EXPECT_EQ(stored.sizeRange(), list.descendant("0.PresetMeta.sizeRange"));
  EXPECT_EQ(stored.palRange(), nullptr);
  // Only the entry set to 1 disables a component; an entry of 0 and components without an entry do
  // not.
  for (int component = 7; component <= 11; ++component) EXPECT_EQ(stored.disableAdvanced(component), component == 9);
}

TEST_F(Preset, APipeGivesAValidDescribedPreset) {
  addStandIns({OV_PLUGIN_MPEG2_ENCODER, OV_PLUGIN_MPEG_AUDIO_ENCODER, OV_PLUGIN_PS_MUXER});
  const auto pipe = newPipe(OV_PROFILE_DVD);
  pipe->setParam("video0", AnyDict("width", 720, "height", 576, "bitrate", OvBitrate(OV_BITRATE_CBR, 6000000)));
  pipe->setParam("audio0", AnyDict("samplerate", 44100, "channels", 1));
  const OvPreset preset(pipe.get(), "Mine");
  EXPECT_EQ(preset.profile(), OV_PROFILE_DVD);
  EXPECT_STREQ(streamCodecName(preset.streamParams(OV_STREAM_AUDIO, 0)), OV_PLUGIN_MPEG_AUDIO_ENCODER);
  EXPECT_EQ(preset.info(),
            "Format: psmux; Video: mpeg2venc, 720x576, 25p, CBR, 6000kbps; Audio: mpegaenc, 44100Hz, mono");
  EXPECT_TRUE(preset.checkValid());
}

TEST_F(Preset, WhatThePipeRefusesOrAssertsOnIsInvalid) {
  // The first entry makes the pipe return an error, and the second, without a codec, makes it
  // assert. Both must end as an ordinary invalid verdict, with the preset's name put before the
  // reason.
  const std::pair<AnyDict, const char*> cases[] = {
      {stream(OV_STREAM_VIDEO, "gone"), "Cannot add stream: encoder 'gone' not loaded"},
      {AnyDict("type", OV_STREAM_VIDEO), "Assertion failed"}};
  for (const auto& [entry, reason] : cases) {
    const OvPreset preset(AnyDict("name", "Bad", "profile", OV_PROFILE_RAW, "muxer", AnyDict("name", "rawmux"),
                                  "streams", AnyVector(Any(entry))));
    EXPECT_FALSE(preset.checkValid());
    EXPECT_EQ(preset["#valid"], 0);
    EXPECT_THAT(preset.error().utf8(), testing::AllOf(testing::StartsWith("Bad - "), testing::HasSubstr(reason)));
  }
}

// A host lists presets through const references. Each is judged once, with an encode pipe that is then destroyed, and
// again only once it has changed or the presets are built anew; the preset itself is not written.
TEST_F(Preset, AConstPresetIsJudgedOnceUntilItChanges) {
  addStandIns({OV_PLUGIN_MPEG2_ENCODER, OV_PLUGIN_MPEG_AUDIO_ENCODER, OV_PLUGIN_PS_MUXER});
  OvPreset mine(newPipe(OV_PROFILE_DVD).get(), "Mine");
  mine.remove("#valid");  // As in a file that was saved before any check.
  const OvPreset& listed = mine;
  const OvPreset before = mine;
  const auto judgements = [&] { return control().count(OV_PLUGIN_MPEG2_ENCODER + std::string(".destroy")); };
  const int start = judgements();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(listed.isValid());
  EXPECT_FALSE(listed.error().isValid());
  EXPECT_EQ(judgements(), start + 1);
  EXPECT_EQ(mine, before);

  // This edit reaches a nested dictionary without calling anything on the preset itself, and the
  // remembered verdict must still be dropped.
  mine["streams"].asVector()[0].asDict()["codec"].asDict().set("name", "gone");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(listed.isValid());
  EXPECT_THAT(listed.error().utf8(), testing::HasSubstr("encoder 'gone' not loaded"));
  const int afterChange = judgements();

  mine["streams"].asVector()[0].asDict()["codec"].asDict().set("name", OV_PLUGIN_MPEG2_ENCODER);
  EXPECT_TRUE(listed.isValid());
  presets.update();
  EXPECT_TRUE(listed.isValid());
  // One judgement comes from restoring the codec name and one from update(), although the preset
  // did not change between those two.
  EXPECT_EQ(judgements(), afterChange + 2);
  EXPECT_EQ(mine, before);
}

TEST(PresetWithoutPipe, GetsNoVerdictAndIsNotRemoved) {
  // The preset manager is filled while the wrapper is up, and the wrapper is then closed, so the
  // base preset is known but no pipe can be made to judge with.
  init_wrapper(nullptr);
  ovPresetMgr()->update();
  cleanup_wrapper();
  OvUserPresets list;
  list.append(OvPreset(OV_PROFILE_RAW, "Mine"));
  EXPECT_FALSE(list[0].isValid());
  // The result counts valid presets, so it is 0, yet nothing is removed because nothing was
  // judged. The comparison below shows that no verdict or description was written either.
  EXPECT_EQ(list.checkPresets(OV_PRESETS_REMOVE_INVALID | OV_PRESETS_DESCRIBE_INVALID), 0);
  EXPECT_EQ(list.get("Mine"), OvPreset(OV_PROFILE_RAW, "Mine"));
}

}  // namespace
