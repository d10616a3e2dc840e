/*
 * Stores decoder states for one footage file and checks what OvDecoderStateManager leaves on disk
 * and gives back. The fixture works out the expected state folder itself, so tests can look into
 * it or damage it between a store and a restore.
 */
#include "core/codec/decoder_state.h"

#include <filesystem>
#include <functional>

#include "core/base/util.h"
#include "core/xml/xml_parser.h"
#include "tests/support/engine.h"
#include "tests/support/log_capture.h"
#include "tests/support/streams.h"
#include "tests/support/values.h"

namespace fs = std::filesystem;

namespace {

Any block(int size) { return Any(static_cast<const void*>(patternBytes(size, size).data()), size); }

class DecoderState : public EngineTest {
 protected:
  const Any file = dir.write("clip.mpg", "footage");
  // The digest is appended to the path that dir / "mpeg/" yields. It reads file, so file has to
  // stay declared above it.
  const std::string folder = dir / "mpeg/" + OvUtil::md5Digest(file).utf8();
  OvDecoderStateManager cache{"mpeg", dir.path()};
  // At 100000 bytes the index gets a .dat file of its own, which the damage and size-limit tests
  // rely on.
  const OvDecoderState state{{"frames", 250}, {"frame_index", block(100000)}};
};

TEST_F(DecoderState, LargeBlocksGetFilesOfTheirOwnWhenTheirKeysAllow) {
  // 128 bytes stay inside state.xml and 129 move out. The other blocks are large enough but stay
  // inside because of their keys: path characters, 36 characters of length, or, for "plain", a
  // neighbour already called "BLOB_plain".
  const OvDecoderState rich{{"small", block(128)}, {"large_one", block(129)},          {"../escape", block(200)},
                            {"a\\b", block(201)},  {std::string(36, 'k'), block(202)}, {"BLOB_plain", "text"},
                            {"plain", block(203)}};
  ASSERT_EQ(cache.storeState(file, rich), OV_OK);
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "mpeg")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  EXPECT_THAT(files, testing::UnorderedElementsAre(folder + "/state.xml", folder + "/large_one.dat"));

  // The entry that is already there must vanish, as restoring replaces the contents instead of
  // merging.
  OvDecoderState restored{{"left over", 1}};
  ASSERT_EQ(cache.restoreState(file, restored), OV_OK);
  EXPECT_EQ(Any(restored), Any(rich));
}

TEST_F(DecoderState, AStaleOrDamagedStateIsDeleted) {
  // Works only once, since copy_file throws when the target exists. The version is written back
  // unchanged, so that it cannot be the reason for the refusal.
  const auto pointOutside = [&] {
    fs::copy_file(folder + "/frame_index.dat", dir / "mpeg/outside.dat");
    AnyDict document;
    Any className, version;
    XmlParser::restoreDict(folder + "/state.xml", document, className, version);
    document.set("decoder", AnyDict("BLOB_../outside", ""));
    XmlParser::storeDict(folder + "/state.xml", document, "decoderState", version);
  };
  const std::function<void()> damages[] = {
      [&] { fs::last_write_time(file.utf8(), fs::last_write_time(file.utf8()) + std::chrono::milliseconds(1)); },
      [&] { fs::resize_file(folder + "/state.xml", 100); },
      [&] { fs::remove(folder + "/state.xml"); },
      [&] { fs::remove(folder + "/frame_index.dat"); },
      [&] { fs::resize_file(folder + "/frame_index.dat", 50); },
      [&] { fs::resize_file(folder + "/frame_index.dat", 0); },
      pointOutside,
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(&damage - damages);
    // A failed restore deletes the folder, so each round stores afresh.
    ASSERT_EQ(cache.storeState(file, state), OV_OK);
    ASSERT_TRUE(cache.stateStored(file));
    damage();
    OvDecoderState restored;
    EXPECT_EQ(cache.restoreState(file, restored), OV_ERR_FAILED);
    EXPECT_TRUE(restored.empty());
    EXPECT_FALSE(fs::exists(folder));
  }
  EXPECT_TRUE(fs::exists(dir / "mpeg/outside.dat"));
}

TEST_F(DecoderState, AFailedWriteLeavesNoHalfState) {
  // The limit lies below the 100000 bytes of the index, so its file cannot be completed.
  const FileSizeLimit limit(1000);
  EXPECT_EQ(cache.storeState(file, state), OV_ERR_FILE_WRITE);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DecoderState, ClearingRemovesOnlyStates) {
  cache.storeState(file, state);
  // The second name has 32 characters like a digest, but it is a plain file and must stay.
  const std::string others[] = {dir.write("mpeg/notes/keep.txt", "x"), dir.write("mpeg/" + std::string(32, 'a'), "x")};
  cache.clearStates();
  EXPECT_FALSE(cache.stateStored(file));
  for (const std::string& other : others) EXPECT_TRUE(fs::exists(other)) << other;
}

TEST_F(DecoderState, UsesTheSettingsFolderOrIsDisabled) {
  EXPECT_EQ(OvDecoderStateManager("mpeg").storeState(file, state), OV_OK);
  EXPECT_FALSE(fs::is_empty(ov_registry()->userSettingsDir().utf8() + "/decstate/mpeg"));

  const LogCapture log;
  // The base folder is a regular file here, so no folder can be made in it.
  EXPECT_EQ(OvDecoderStateManager("mpeg", file).storeState(file, state), OV_ERR_FAILED);
  EXPECT_TRUE(log.contains("decder state managing will be disabled"));
}

}  // namespace
