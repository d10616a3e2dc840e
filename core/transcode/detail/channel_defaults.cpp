#include "core/transcode/detail/channel_defaults.h"

#include <algorithm>
#include <array>
#include <climits>
#include <span>

#include "core/base/detail/ascii.h"
#include "core/codec/detail/name_list.h"
#include "core/codec/plugin_names.h"
#include "core/value/any_dict.h"

namespace {

constexpr int kAny = INT_MAX;

struct Counts {
  constexpr Counts(int only) : least(only), most(only) {}
  constexpr Counts(int least, int most) : least(least), most(most) {}
  constexpr bool include(int count) const { return count >= least && count <= most; }
  int least;
  int most;
};

// Each word of `connections` is a source and an output channel. A source is an input channel or, for Dolby, a position:
// L, R and C, l and r for the surrounds, and S for the low frequencies. A source that the input lacks is left out.
struct Rule {
  Counts in;
  Counts out;
  std::string_view connections;
};

// In place of words: each input channel goes to the output channel of its number, if there is one.
constexpr std::string_view kStraight = "=";

// The first rule that fits holds; where none does, the generic default.
// clang-format off

constexpr Rule kAacToDolby[] = {
    {1, {5, 6}, "00 01 02"},
    {2, 5, "00 12"},
    {2, 6, "00 11"},
    {{3, 6}, 1, "00 10 20"},
    {{3, 6}, 2, "00 11 20 21"},
    {4, 5, "00 12 21 33 34"},
    {4, 6, "00 11 22 34 35"},
    {{3, 6}, 5, "00 12 21 33 44"},
};

constexpr Rule kAacToAac[] = {
    {1, {3, 6}, "02"},
    {{3, 6}, 1, "00 10 20"},
    {{3, 6}, 2, "00 11 20 21"},
    {{4, 6}, 3, "00 11 22"},
    {4, {5, 6}, "00 11 22 33 34"},
    {{5, 6}, 4, "00 11 22 33 43"},
    {6, 5, "00 11 22 33 44"},
};

constexpr Rule kAacToDts[] = {
    {{2, 6}, 1, "00 10 20"},
    {{3, 6}, 2, "00 11 20 21"},
    {{2, 4}, 6, "20 01 12"},
    {{5, 6}, 6, "20 01 12 33 44 55"},
};

constexpr Rule kAacToOther[] = {
    {{3, kAny}, 1, "00 10 20"},
    {{3, kAny}, 2, "00 11 20 21"},
};

constexpr Rule kOtherToDolby[] = {
    {1, {1, kAny}, "00"},
    {2, 5, "00 12 01 11"},
    {2, 6, "00 11 02 12"},
};

constexpr Rule kOtherToDts[] = {
    {1, {1, kAny}, "00"},
    {2, {3, kAny}, "01 12"},
    {{3, kAny}, {1, kAny}, kStraight},
};

constexpr Rule kDolbyToMono = {{1, kAny}, 1, "L0 R0 C0"};
constexpr Rule kDolbyToStereo = {{1, kAny}, 2, "L0 R1 C0 C1"};

constexpr Rule kDolbyToDolby[] = {
    kDolbyToMono,
    kDolbyToStereo,
    {{1, kAny}, 3, "L0 C1 R2"},
    {{1, kAny}, 4, "L0 C1 R2 l3"},
    {{1, kAny}, 5, "L0 C1 R2 l3 r4"},
    {{1, kAny}, 6, "L0 R1 C2 S3 l4 r5"},
};

constexpr Rule kDolbyToAac[] = {
    kDolbyToMono,
    kDolbyToStereo,
    {{1, kAny}, 3, "L0 R1 C2"},
    {{1, kAny}, 4, "L0 R1 C2 l3 r3"},
    {{1, kAny}, 5, "L0 R1 C2 l3 r4"},
    {{1, kAny}, 6, "L0 R1 C2 S3 l4 r5"},
};

constexpr Rule kDolbyToDts[] = {kDolbyToMono, kDolbyToStereo, {{1, kAny}, 6, "C0 L1 R2 l3 r4 S5"}};
constexpr Rule kDolbyToOther[] = {kDolbyToMono, kDolbyToStereo};
// clang-format on

// The rules of one kind of source, by the family of the encoder.
struct RulesByEncoder {
  std::span<const Rule> aac, dolby, dts, other;
};

constexpr RulesByEncoder kFromAac{kAacToAac, kAacToDolby, kAacToDts, kAacToOther};
constexpr RulesByEncoder kFromDolby{kDolbyToAac, kDolbyToDolby, kDolbyToDts, kDolbyToOther};
constexpr RulesByEncoder kFromOther{{}, kOtherToDolby, kOtherToDts, {}};

std::span<const Rule> rulesFor(const ChannelSetup& setup) {
  const bool fromDolby = setup.sourceCodec == "Dolby";
  if (fromDolby && !setup.dolbyLayout.isDict()) return {};
  const RulesByEncoder& rules = fromDolby ? kFromDolby : setup.sourceCodec == "AAC" ? kFromAac : kFromOther;
  if (setup.encoder == OV_PLUGIN_AAC_ENCODER) return rules.aac;
  if (setup.encoder == OV_PLUGIN_DTS_ENCODER) return rules.dts;
  return isDolbyEncoder(setup.encoder) ? rules.dolby : rules.other;
}

struct DolbyPosition {
  char letter;
  const char* key;
};

constexpr DolbyPosition kDolbyPositions[] = {{'L', "L"},  {'R', "R"},  {'C', "C"},
                                             {'l', "Ls"}, {'r', "Rs"}, {'S', "SUB"}};

// The order of the positions in 1 to 5 and in more channels, for a decoder that names none.
constexpr std::array<std::string_view, 6> kDolbyOrders = {"C", "LR", "LRS", "LCRS", "LRlrS", "LCRlrS"};

// -1 when the input has no such position.
int dolbyChannel(const ChannelSetup& setup, char letter) {
  bool anyNamed = false;
  for (const DolbyPosition& position : kDolbyPositions) {
    const int channel = setup.dolbyLayout.asDict().getInt32(position.key, -1);
    if (channel < 0 || channel >= setup.inChannels) continue;
    if (position.letter == letter) return channel;
    anyNamed = true;
  }
  const size_t place = kDolbyOrders[std::min<size_t>(setup.inChannels, kDolbyOrders.size()) - 1].find(letter);
  return anyNamed || place == std::string_view::npos ? -1 : static_cast<int>(place);
}

std::vector<ChannelConnection> connectionsOf(const Rule& rule, const ChannelSetup& setup) {
  std::vector<ChannelConnection> result;
  if (rule.connections == kStraight) {
    for (int i = 0; i < std::min(setup.inChannels, setup.outChannels); ++i) result.push_back({i, i});
    return result;
  }
  for (size_t word = 0; word < rule.connections.size(); word += 3) {
    const char source = rule.connections[word];
    const int in = isAsciiDigit(source) ? source - '0' : dolbyChannel(setup, source);
    if (in >= 0 && in < setup.inChannels) result.push_back({in, rule.connections[word + 1] - '0'});
  }
  return result;
}

std::vector<ChannelConnection> genericConnections(int inChannels, int outChannels) {
  if (inChannels == 1 && outChannels == 2) return {{0, 0}, {0, 1}};
  std::vector<ChannelConnection> result;
  for (int i = 0; i < inChannels && outChannels > 0; ++i) result.push_back({i, i % outChannels});
  return result;
}

}  // namespace

std::vector<ChannelConnection> defaultConnections(const ChannelSetup& setup) {
  for (const Rule& rule : rulesFor(setup)) {
    if (rule.in.include(setup.inChannels) && rule.out.include(setup.outChannels)) return connectionsOf(rule, setup);
  }
  return genericConnections(setup.inChannels, setup.outChannels);
}

bool isDolbyEncoder(std::string_view name) {
  return isOneOf(name, {OV_PLUGIN_AC3_ENCODER, OV_PLUGIN_AC3_PRO_ENCODER, OV_PLUGIN_EAC3_PRO_ENCODER});
}
