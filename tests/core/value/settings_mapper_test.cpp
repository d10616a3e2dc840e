/*
 * Copies values between a plain struct and a dictionary by way of a table of names, types and
 * offsets, and saves and loads single values in a flat list of keys and values. The mapper tests
 * write through the mapper, then read the struct back with current() and compare whole
 * dictionaries, so a stray write into a neighbouring field shows up too.
 */
#include "core/value/settings_mapper.h"

#include <gmock/gmock.h>

#include <cstddef>

#include "core/base/status.h"
#include "tests/support/log_capture.h"
#include "tests/support/values.h"

namespace {

using testing::ElementsAre;

struct Settings {
  int8_t tiny = -1;
  int16_t taps[2] = {-2, 300};
  int32_t width = 720;
  int64_t length = 5000000000;
  double gains[3] = {0.5, 1.0, 2.0};
  char title[6] = "clip";
  bool on = true;
  float ratio = 0.25f;
};

// The name width is listed twice, first over the storage of tiny. The later entry must win both
// ways: otherwise width would read as -1 instead of 720, and writing 2.5 would put 2 into tiny.
// The empty entry closes the table.
constexpr ParamSpec kTable[] = {
    {"tiny", OV_FIELD_INT8, offsetof(Settings, tiny)},
    {"taps", OV_FIELD_INT16, offsetof(Settings, taps), 2},
    {"width", OV_FIELD_INT8, offsetof(Settings, tiny)},
    {"width", OV_FIELD_INT32, offsetof(Settings, width), 1},
    {"length", OV_FIELD_INT64, offsetof(Settings, length)},
    {"gains", OV_FIELD_DOUBLE, offsetof(Settings, gains), 3},
    {"title", OV_FIELD_TEXT, offsetof(Settings, title), 1, sizeof(Settings::title)},
    {"on", OV_FIELD_BOOL, offsetof(Settings, on)},
    {"ratio", OV_FIELD_FLOAT, offsetof(Settings, ratio)},
    {},
};

class SettingsMapper : public testing::Test {
 protected:
  AnyDict current() const {
    AnyDict dict;
    mapper.structToDict(&settings, dict);
    return dict;
  }

  const OvSettingsMapper mapper{kTable};
  Settings settings;
  LogCapture log;
};

TEST_F(SettingsMapper, CopiesEveryTypeBothWaysConvertingNumbers) {
  EXPECT_EQ(current(), AnyDict("tiny", -1, "taps", AnyVector(-2, 300), "width", 720, "length", 5000000000LL, "gains",
                               AnyVector(0.5, 1.0, 2.0), "title", "clip", "on", 1, "ratio", 0.25));
  // Integers are cut to the field: 0x1FE keeps its low byte 0xFE, which is -2. A flag takes 256 as
  // true although its low byte is zero. The title has six bytes, so five characters and the
  // terminator fit. An unknown name is logged but does not fail the call.
  const AnyDict changes("tiny", 0x1FE, "taps", AnyVector(1LL, 2.9, 3), "width", 2.5, "length", -5, "gains",
                        AnyVector(7), "title", u"too long", "on", 256, "ratio", 3, "unknown", 1);
  EXPECT_EQ(mapper.dictToStruct(changes, &settings), OV_OK);
  EXPECT_EQ(current(), AnyDict("tiny", -2, "taps", AnyVector(1, 2), "width", 2, "length", -5LL, "gains",
                               AnyVector(7.0, 1.0, 2.0), "title", "too l", "on", 1, "ratio", 3.0));
  EXPECT_THAT(
      log.lines(),
      ElementsAre(
          "[SettingsMapper]  Vector shorter than parameter gains specification. Only first 1 of 3 elements will be "
          "used",
          "[SettingsMapper]  Vector longer than parameter taps specification. It will be truncated to first 2 of 3",
          "[SettingsMapper] Can not set, unknown field (unknown)"));
}

TEST_F(SettingsMapper, ARefusedValueChangesNothing) {
  const AnyDict before = current();
  // Text is not converted to a number nor the reverse. The bad element of gains is in the middle,
  // so the final comparison also proves that 9 was not stored before "x" was met.
  const AnyDict refused("width", "1920", "ratio", Any(), "title", 5, "taps", 1, "gains", AnyVector(9, "x", 9), "no", 1);
  for (const auto& [name, value] : refused) {
    EXPECT_EQ(mapper.setFieldByName(&settings, name.c_str(), value), OV_ERR_FAILED) << name;
    EXPECT_EQ(log.count('(' + name + ')', OV_LOG_ERROR), 1) << name;
  }
  EXPECT_EQ(mapper.setFieldByName(&settings, nullptr, 1), OV_ERR_FAILED);
  EXPECT_EQ(mapper.getFieldByName(&settings, "no"), Any());

  // These entries refuse to be written but can be read: a text without a size as clip, an array of
  // texts as an empty vector, type 8 as a null value.
  const ParamSpec unusable[] = {
      {"sizeless", OV_FIELD_TEXT, offsetof(Settings, title)}, {"texts", OV_FIELD_TEXT, 0, 2, 6}, {"odd", 8}, {}};
  const OvSettingsMapper other(unusable);
  EXPECT_EQ(other.setFieldByName(&settings, "sizeless", "x"), OV_ERR_FAILED);
  EXPECT_EQ(other.setFieldByName(&settings, "texts", AnyVector("a", "b")), OV_ERR_FAILED);
  EXPECT_EQ(other.setFieldByName(&settings, "odd", 1), OV_ERR_FAILED);
  AnyDict read;
  other.structToDict(&settings, read);
  EXPECT_EQ(read, AnyDict("sizeless", "clip", "texts", AnyVector(), "odd", Any()));
  EXPECT_EQ(current(), before);
}

TEST(ConfigIo, SavesAndLoadsByTheKeysAlone) {
  AnyVector store;
  char buffer[4] = "b";
  char* text = buffer;
  int8_t byte = -3;
  int number = 5;
  double real = 0;
  // The value saved for a is "b", the same as the next key. A search that did not step over values
  // would find key b at index 1.
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "save", "a", "string", &text, 0), OV_OK);
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "save", "b", "int", &number, 0), OV_OK);
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "save", "b", "byte", &byte, 0), OV_OK);
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "save", "c", "long", &number, 0), OV_ERR_FAILED);
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "list", "c", "int", &number, 0), OV_OK);
  EXPECT_EQ(store, AnyVector("a", "b", "b", -3));

  // The key last has no value, so loading it fails. Saving new later fills that gap with a null
  // value first, which keeps keys at even positions.
  store << "long"
        << "abcdef"
        << "last";
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "load", "b", "dbl", &real, 0), OV_OK);
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "load", "long", "string", &text, sizeof buffer), OV_OK);
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "load", "a", "string", &text, 0), OV_ERR_FAILED);
  EXPECT_EQ(ovquorvelConfigIOExt(&store, "load", "b", "string", &text, sizeof buffer), OV_ERR_FAILED);
  for (const char* key : {"a", "last", "missing"}) {
    EXPECT_EQ(ovquorvelConfigIOExt(&store, "load", key, "int", &number, 0), OV_ERR_FAILED) << key;
  }
  EXPECT_EQ(real, -3.0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(number, 5);

  EXPECT_EQ(ovquorvelConfigIOExt(&store, "save", "new", "int", &number, 0), OV_OK);
  EXPECT_EQ(store, AnyVector("a", "b", "b", -3, "long", "abcdef", "last", Any(), "new", 5));
}

}  // namespace
