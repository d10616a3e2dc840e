// Records that several threads read at once, however they were filled: const calls on one object never race.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/batch/batch_list.h"
#include "core/batch/watch_task.h"
#include "core/preset/preset_list.h"
#include "core/preset/user_presets.h"
#include "core/xml/xml_parser.h"
#include "tests/core/batch/fixture.h"

namespace {

using SharedReads = BatchTest;

// A case is repeated on a newly filled object each time, because work that a first read triggers
// could happen just once per object, and a race over it would then have a single chance to show.
constexpr int kRounds = 300;

/// Reads what a filled object holds, through const accessors only.
using Reader = std::function<std::string()>;

// The three names label a failure, and `type` also selects the usual answer in the loop that runs
// the cases. `fill` is called once a round, and both threads then share the one reader it returns.
struct Case {
  const char* type;
  const char* way;
  const char* accessor;
  /// Fills a new object and returns its reader, which owns it.
  std::function<Reader()> fill;
  /// What the reader gives, where that is not the type's usual answer.
  std::string expected = {};
};

/// Two threads that start reading together, as a host's window reads while its batch thread does.
std::pair<std::string, std::string> readTogether(const Reader& read) {
  // Acts as a starting gate: a thread adds one and spins until the count is 2. Without it the
  // calling thread could be done reading before the new one had started, and the two reads would
  // never overlap.
  std::atomic<int> ready = 0;
  const auto together = [&] {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    return read();
  };
  std::string other;
  std::thread thread([&] { other = together(); });
  std::string own = together();
  // The join must come before `other` is moved from, since it orders the thread's write before
  // that read. It also keeps `ready`, `together` and `other`, which the thread uses by reference,
  // alive until the thread ends.
  thread.join();
  return {std::move(own), std::move(other)};
}

/// The dictionary as a file gives it back: plain containers all the way down.
AnyDict plainOf(const AnyDict& dict, const std::string& path) {
  EXPECT_EQ(XmlParser::storeDict(path, dict, "Plain", "1.0"), OV_OK);
  AnyDict plain;
  Any root;
  Any version;
  EXPECT_EQ(XmlParser::restoreDict(path, plain, root, version), OV_OK);
  return plain;
}

// The meta data goes in as a plain AnyDict while describe() asks for an OvPresetMeta, so the
// readers depend on that typed view of a plain entry.
OvPreset mine() {
  OvPreset preset(OV_PROFILE_RAW, "Mine");
  preset.set("PresetMeta", AnyDict("preferredGroup", "Ours"));
  return preset;
}

/// What the readers of presets give for mine().
constexpr char kMine[] = "Mine in Ours";

// A missing name or missing meta data becomes a question mark, so a failed read turns up as a text
// such as "Mine in ?" in the comparison instead of as a null pointer being followed.
std::string describe(const OvPreset& preset) {
  const OvPresetMeta* meta = preset.presetMeta();
  return std::string(preset.name() ? preset.name() : "?") + " in " + (meta ? meta->preferredGroup() : "?");
}

/// A reader that owns `object` and reads it through `read`.
template <class Object, class Read>
Reader owning(Object object, Read read) {
  // The object is held as const, so `read` can reach const overloads only. Shared ownership lets
  // the reader be copied, as std::function demands, with the copies still reading the same object.
  auto owned = std::make_shared<const Object>(std::move(object));
  return [owned, read] { return read(*owned); };
}

/// The ways a host fills a list of presets, for either list type.
template <class List>
std::vector<std::pair<const char*, std::function<List()>>> presetFillings() {
  // Whatever the way, the list ends up with one preset, equal to mine(), at index 0. That is why a
  // single expected text serves them all.
  return {
      {"append",
       [] {
         List list;
         list.append(mine());
         return list;
       }},
      {"insert",
       [] {
         List list;
         list.insert(mine(), 0);
         return list;
       }},
      {"set",
       [] {
         List list;
         // Puts an element at index 0 for set() to replace.
         list.append(0);
         list.set(0, mine());
         return list;
       }},
      {"operator[]",
       [] {
         List list;
         list.append(OvPreset());
         list[0] = mine();
         return list;
       }},
      {"plain append",
       [] {
         List list;
         // The conversion makes the element arrive as a dictionary and not as an OvPreset, so the
         // typed reference that at() returns has to come from a plain entry.
         list.append(AnyDict(mine()));
         return list;
       }},
      {"copy",
       [] {
         List list;
         list.append(mine());
         List copy = list;
         return copy;
       }},
      {"from a plain list", [] { return List(OvPresetList(AnyVector(AnyDict(mine())))); }},
  };
}

template <class List>
void addPresetCases(std::vector<Case>& cases, const char* type) {
  // The return types are spelled out because deduction would give an OvPreset by value, which does
  // not fit the pointer type. With one element in the list, all four accessors name the same
  // preset.
  const std::pair<const char*, const OvPreset& (*)(const List&)> accessors[] = {
      {"at", [](const List& list) -> const OvPreset& { return list.at(0); }},
      {"operator[]", [](const List& list) -> const OvPreset& { return list[0]; }},
      {"front", [](const List& list) -> const OvPreset& { return list.front(); }},
      {"back", [](const List& list) -> const OvPreset& { return list.back(); }},
  };
  for (const auto& [way, fill] : presetFillings<List>()) {
    for (const auto& [accessor, access] : accessors) {
      // `fill` and `access` are captured by value, since the case outlives the vector and the
      // array they come from. Seven fillings and four accessors make 28 cases for a list type.
      cases.push_back({type, way, accessor, [fill, access] {
                         return owning(fill(), [access](const List& list) { return describe(access(list)); });
                       }});
    }
  }
}

// Cases are first gathered in one list, with the files they load written along the way, and run
// only at the end. `dir` and the files in it must therefore last until the final loop.
TEST_F(SharedReads, EveryWayOfFillingARecordReadsTheSameFromTwoThreads) {
  std::vector<Case> cases;
  addPresetCases<OvPresetList>(cases, "OvPresetList");
  addPresetCases<OvWatchTask>(cases, "OvWatchTask");
  cases.push_back({"OvWatchTask", "append", "preset", [] {
                     OvWatchTask task;
                     task.append(mine());
                     return owning(std::move(task), [](const OvWatchTask& task) { return describe(task.preset(0)); });
                   }});
  // The verdict on a preset is judged where the preset may not be written, and kept where it may.
  OvPreset judged = mine();
  // Asking a writable preset leaves a "#valid" entry in it, which the next line confirms. Whether
  // the answer is valid or invalid does not matter here: the const readers below just have to
  // reach the same one.
  const std::string verdict = std::string(kMine) + (judged.isValid() ? ", valid" : ", invalid");
  ASSERT_TRUE(judged.contains("#valid"));
  const auto judge = [](const OvPreset& preset) {
    return describe(preset) + (preset.isValid() ? ", valid" : ", invalid");
  };
  cases.push_back({"OvWatchTask", "append", "preset and isValid",
                   [judge] {
                     OvWatchTask task;
                     task.append(mine());
                     return owning(std::move(task), [judge](const OvWatchTask& task) { return judge(task.preset(0)); });
                   },
                   verdict});
  cases.push_back({"OvPresetList", "append", "at and isValid",
                   [judge] {
                     OvPresetList list;
                     list.append(mine());
                     return owning(std::move(list), [judge](const OvPresetList& list) { return judge(list.at(0)); });
                   },
                   verdict});

  const std::string presetsFile = dir / "presets.xml";
  {
    // Written once and then loaded anew in each round of the "load" case. The check for 0 confirms
    // that the preset took the first position, which the reader's at(0) relies on.
    OvUserPresets saved;
    ASSERT_EQ(saved.append(mine()), 0);
    ASSERT_EQ(saved.save(presetsFile), OV_OK);
  }
  // The reader looks the preset up by name and by position, so the usual answer for this type is
  // "Mine in Ours, Mine in Ours".
  const auto userPresets = [](const char* way, std::function<OvUserPresets()> fill) {
    return Case{"OvUserPresets", way, "get and at", [fill] {
                  return owning(fill(), [](const OvUserPresets& presets) {
                    return describe(presets.get("Mine")) + ", " + describe(presets.at(0));
                  });
                }};
  };
  cases.push_back(userPresets("append", [] {
    OvUserPresets presets;
    presets.append(mine());
    return presets;
  }));
  cases.push_back(userPresets("set", [] {
    OvUserPresets presets;
    presets.set("Mine", mine());
    return presets;
  }));
  cases.push_back(userPresets("load", [presetsFile] {
    OvUserPresets presets;
    EXPECT_EQ(presets.load(presetsFile), OV_OK);
    return presets;
  }));

  // A task of the video and the audio stream of a.tst, with one pair of in and out points.
  useTestOutput();
  const std::string input = dir / "a.tst";
  const OvTaskState task = taskOf(clip("a.tst"), between(0.1, 0.3));
  const AnyDict plain = plainOf(task, dir / "plain.xml");
  // Follows the order in which readTask writes: type of encoder stream 0, file of the first
  // source, number of in and out pairs, first input file, index of that file, and segment count.
  const std::string expectedTask = std::to_string(OV_STREAM_VIDEO) + " " + input + " 1 " + input + " 0, 1 segment";
  // No task here has flags yet; a const read sees every segment enabled.
  const auto readTask = [](const OvTaskState& task) {
    // Missing in and out points are written as -1, so their loss shows up as a wrong text and not
    // as a crash.
    const InOutPoints* points = task.processParams(0, 0).inOutPoints();
    const Any& source = task.source(0, 0).filename();
    return std::to_string(task.encoder().stream(0).type()) + " " + source.utf8() + " " +
           std::to_string(points ? points->count() : -1) + " " + task.inputFilenames()[0].utf8() + " " +
           std::to_string(task.fileByFilename(source)) + ", " + std::to_string(task.nrSegments()) +
           (task.isSegmentEnabled(0) && task.segments()[0] != 0 ? " segment" : " disabled");
  };
  const std::pair<const char*, std::function<OvTaskState()>> taskFillings[] = {
      {"copy", [task] { return task; }},
      {"from a plain dictionary", [plain] { return OvTaskState(plain); }},
      {"set",
       [plain] {
         OvTaskState state;
         for (const auto& [key, value] : plain) state.set(key, value);
         return state;
       }},
      {"plain append",
       [plain] {
         OvTaskState state;
         // These three keys are enough for readTask to give the full answer. The files and streams
         // are appended one at a time, so the lists are the task's own and just their elements are
         // plain.
         state.set("encoder", plain["encoder"]);
         for (const char* key : {"files", "streams"}) {
           AnyVector& list = state.ensureVector(key);
           for (const Any& element : plain[key].asVector()) list.append(element);
         }
         return state;
       }},
  };
  for (const auto& [way, fill] : taskFillings) {
    cases.push_back({"OvTaskState", way, "encoder, source, processParams, inputFilenames",
                     [fill, readTask] { return owning(fill(), readTask); }});
  }

  const std::string batchFile = dir / "queue.xml";
  {
    // Saved before the cases run, because the "load" filling reads this file in every round.
    OvBatchList saved;
    saved.append(task);
    ASSERT_EQ(saved.save(batchFile), OV_OK);
  }
  const std::pair<const char*, std::function<OvBatchList()>> batchFillings[] = {
      {"append",
       [plain] {
         OvBatchList list;
         list.append(OvTaskState(plain));
         return list;
       }},
      {"restore",
       [plain] {
         OvBatchList list;
         // Wraps the plain dictionary as the sole element of "taskList", so the list has to make a
         // task of it.
         EXPECT_EQ(list.restore(AnyDict("taskList", AnyVector(plain))), OV_OK);
         return list;
       }},
      {"load",
       [batchFile] {
         OvBatchList list;
         EXPECT_EQ(list.load(batchFile), OV_OK);
         return list;
       }},
  };
  for (const auto& [way, fill] : batchFillings) {
    cases.push_back({"OvBatchList", way, "at and back", [fill, readTask] {
                       return owning(fill(), [readTask](const OvBatchList& list) {
                         // The list holds one task, so at(0) and back() read the same one and the
                         // expected text appears twice.
                         return readTask(list.at(0)) + ", " + readTask(list.back());
                       });
                     }});
  }

  for (const Case& each : cases) {
    const std::string type = each.type;
    // A case's own answer wins, which the two verdict cases need. Otherwise the type decides, and
    // OvPresetList and OvWatchTask fall through to kMine.
    const std::string expected = !each.expected.empty()    ? each.expected
                                 : type == "OvTaskState"   ? expectedTask
                                 : type == "OvBatchList"   ? expectedTask + ", " + expectedTask
                                 : type == "OvUserPresets" ? std::string(kMine) + ", " + kMine
                                                           : kMine;
    SCOPED_TRACE(std::string(each.type) + ", " + each.way + ", " + each.accessor);
    for (int round = 0; round < kRounds; ++round) {
      // Filling inside the loop gives both threads an object that nothing has read yet. ASSERT
      // ends the test at the first mismatch, so one fault is not reported for hundreds of rounds.
      const auto [own, other] = readTogether(each.fill());
      ASSERT_EQ(own, expected) << each.type << ", " << each.way << ", " << each.accessor << ", round " << round;
      ASSERT_EQ(other, expected) << each.type << ", " << each.way << ", " << each.accessor << ", round " << round;
    }
  }
}

}  // namespace
