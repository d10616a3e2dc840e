// One libFuzzer program for every reader of outside input. The reader is chosen by the argument --entry=NAME, which
// libFuzzer itself ignores, as it does every flag that begins with "--"; --entry=list names them all.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/base/exception.h"
#include "core/codec/library.h"
#include "core/value/any_dict.h"
#include "tests/fuzz/entries.h"

namespace {

// Connects libFuzzer to one reader per process. LLVMFuzzerInitialize picks the entry from the
// table, makes the fuzz folder and starts the library; LLVMFuzzerTestOneInput then hands each
// input to that entry. The choice is kept in chosenEntry, which is not null once initialization
// has returned.
constexpr std::string_view kEntryFlag = "--entry=";

const FuzzEntry* chosenEntry = nullptr;

void listEntries(FILE* stream) {
  std::fprintf(stream, "Usage: velmora_fuzz --entry=NAME [libFuzzer flags] [corpus folders]\nEntry points:\n");
  for (const FuzzEntry& entry : fuzzEntries()) std::fprintf(stream, "  %-10s %s\n", entry.name, entry.reads);
}

const FuzzEntry* findEntry(std::string_view name) {
  for (const FuzzEntry& entry : fuzzEntries()) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace

std::span<const FuzzEntry> fuzzEntries() {
  // The table is static because the returned span only points to it.
  static constexpr FuzzEntry kEntries[] = {
      {"dict", "a dictionary stored as XML", fuzzDictionary},
      {"preset", "a file of user presets, checked against the encoders", fuzzPresets},
      {"batch", "a batch list, loaded and never run", fuzzBatchList},
      {"metafile", "a metafile", fuzzMetafile},
      {"ini", "an INI file", fuzzIni},
      {"playlist", "a composition playlist, then \"\\0ASSETMAP\\0\" and its asset map", fuzzPlaylist},
      {"p2xml", "the XML description of a P2 clip", fuzzP2Xml},
      {"mxf", "the MXF file of a P2 clip", fuzzMxf},
      {"cff", "the metadata of a Common File Format package", fuzzCff},
      {"wav", "a WAV file, read and sought to its end", fuzzWav},
      {"png", "a PNG image", fuzzPng},
      {"mp4", "the boxes of an MP4 file, as far as its rotation", fuzzMp4},
      {"srt", "an SRT subtitle file", fuzzSrt},
      {"sub", "a SUB subtitle file", fuzzSub},
      {"scc", "an SCC caption file, read and written again", fuzzScc},
      {"ccbuffer", "a format byte, then a buffer of caption data", fuzzCaptionBuffer},
      {"scaler", "a conversion header, then source pixels, for SRScaler", fuzzScaler},
  };
  return kEntries;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const std::string_view argument = (*argv)[i];
    // The last flag wins, and an unknown name sets the choice back to null, which ends in the
    // usage text and exit code 2. The name "list" finds no entry either, but the next check exits
    // with 0 first.
    if (argument.starts_with(kEntryFlag)) chosenEntry = findEntry(argument.substr(kEntryFlag.size()));
    if (argument == "--entry=list" || argument == "--help") {
      listEntries(stdout);
      std::exit(0);
    }
  }
  if (!chosenEntry) {
    listEntries(stderr);
    std::exit(2);
  }
  // The folder comes before the library starts, because the configuration names it and the
  // environment must already point to it.
  makeFuzzFolder();
  const AnyDict config("temp_dir", fuzzFolder(), "userSettingsDir", fuzzFolder());
  init_wrapper(&config);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    // Only an OvException counts as an answer. Anything else thrown, such as the runtime_error of
    // writeFuzzFile, leaves this function and stops the fuzzer.
    chosenEntry->run({data, size});
  } catch (const OvException&) {
    // A refusal in the library's own terms.
  }
  return 0;
}
