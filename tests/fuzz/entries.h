#pragma once

// The readers that the fuzzer drives. Each takes the whole input; an OvException that leaves one is a sound answer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using FuzzInput = std::span<const uint8_t>;

struct FuzzEntry {
  const char* name;
  const char* reads;
  void (*run)(FuzzInput input);
};

/// Every entry point, in the order that the help lists them.
std::span<const FuzzEntry> fuzzEntries();

/// The folder of this process that holds the inputs written as files, with a trailing '/'. It also stands for the home,
/// settings and temporary folders, so that no reader reaches the real ones.
const std::string& fuzzFolder();
/// Makes that folder and points the environment at it; call before the library starts.
void makeFuzzFolder();
/// Replaces the file of that name in the fuzz folder by `bytes` and returns its path.
std::string writeFuzzFile(std::string_view name, FuzzInput bytes);
/// The input as text, for the readers that take a buffer.
std::string_view textOf(FuzzInput input);

// The entry points, by family.

void fuzzDictionary(FuzzInput input);
void fuzzPresets(FuzzInput input);
void fuzzBatchList(FuzzInput input);
void fuzzMetafile(FuzzInput input);
void fuzzIni(FuzzInput input);
void fuzzPlaylist(FuzzInput input);
void fuzzP2Xml(FuzzInput input);
void fuzzMxf(FuzzInput input);
void fuzzCff(FuzzInput input);
void fuzzWav(FuzzInput input);
void fuzzPng(FuzzInput input);
void fuzzMp4(FuzzInput input);
void fuzzSrt(FuzzInput input);
void fuzzSub(FuzzInput input);
void fuzzScc(FuzzInput input);
void fuzzCaptionBuffer(FuzzInput input);
void fuzzScaler(FuzzInput input);
