/*
 * Checks that parameter descriptions are built and validated by the same rules. createParamDesc
 * turns its arguments into a dictionary and throws OvAssertFailure on limits that do not fit,
 * while checkParamDesc takes a finished dictionary and reports a problem through its error
 * argument. The second test therefore builds a plain description first and damages it afterwards,
 * since validation has to be reached with a dictionary already in hand.
 */
#include <gmock/gmock.h>

#include "core/base/exception.h"
#include "core/transcode/process_util.h"

namespace {

using Type = Any::Type;

TEST(ParamDesc, HoldsARangeOrAllowedValuesOnlyOfItsOwnType) {
  const AnyDict slider = OvProcessUtil::createParamDesc("gain", Type::Float, OV_GUI_SLIDER, "Gain", -1.0, 1.0, 0.5);
  EXPECT_EQ(slider, AnyDict("name", "gain", "type", Type::Float, "guiControl", OV_GUI_SLIDER, "description", "Gain",
                            "range", AnyDict("min", -1.0, "max", 1.0, "step", 0.5)));
  // A vector in the place of the minimum is stored as the allowed values, and a null description
  // becomes an empty string.
  const AnyDict combo = OvProcessUtil::createParamDesc("n", Type::Int32, OV_GUI_COMBOBOX, nullptr, AnyVector(1, 2));
  EXPECT_EQ(combo, AnyDict("name", "n", "type", Type::Int32, "guiControl", OV_GUI_COMBOBOX, "description", "",
                           "allowed", AnyVector(1, 2)));
  // The error is filled beforehand so that a write to it on success would show.
  Any error = "untouched";
  EXPECT_TRUE(OvProcessUtil::checkParamDesc(slider, &error) && OvProcessUtil::checkParamDesc(combo, &error));
  EXPECT_EQ(error, "untouched");

  const auto ranged = [](Type type, const Any& min, const Any& max) {
    return OvProcessUtil::createParamDesc("p", type, OV_GUI_EDIT, "", min, max, 1);
  };
  // Integer bounds on a Float parameter drop the range without throwing, whereas a mismatched
  // maximum on an Int32 parameter throws.
  EXPECT_FALSE(ranged(Type::Float, 0, 1).isSet("range"));
  // The step passed by the lambda is the integer 1, so a Float range keeps its bounds but gets no
  // step.
  EXPECT_EQ(ranged(Type::Float, 0.0, 1.0).getDict("range"), AnyDict("min", 0.0, "max", 1.0));
  // The minimum must lie below the maximum; equal bounds are refused.
  EXPECT_THROW(ranged(Type::Int32, 1, 1), OvAssertFailure);
  EXPECT_THROW(ranged(Type::Int32, 0, 1.0), OvAssertFailure);
  EXPECT_THROW(ranged(Type::String, "a", "b"), OvAssertFailure);
  EXPECT_THROW(ranged(Type::Vector, {}, {}), OvAssertFailure);
  EXPECT_THROW(OvProcessUtil::createParamDesc("p", Type::Int32, OV_GUI_EDIT, "", AnyVector(1, 2.0)), OvAssertFailure);
}

TEST(ParamDesc, CheckNamesTheFirstFault) {
  const AnyDict range("min", 0.0, "max", 1.0);
  // Each entry pairs the keys to override with the start of the expected message. Only a bad name
  // is reported without the "gain" prefix, and an empty allowed vector still conflicts with a
  // range.
  const std::pair<AnyDict, const char*> cases[] = {
      {{{"name", 1}}, "missing 'name'"},
      {{{"type", 1.0}}, "\"gain\":missing 'type'"},
      {{{"guiControl", Any()}}, "\"gain\":missing 'guiControl'"},
      {{{"type", Type::Dict}}, "\"gain\":Currently only"},
      {{{"guiControl", 7}}, "\"gain\":Invalid gui control type"},
      {{{"range", range}, {"allowed", AnyVector()}}, "\"gain\":Can not have 'range' and"},
      {{{"range", range}, {"type", Type::WString}}, "\"gain\":Can not have 'range' for"},
      {{{"range", AnyDict("min", 2.0, "max", 1.0)}}, "\"gain\":invalid range dict"},
      {{{"allowed", AnyVector(1.0, 2)}}, "\"gain\":invalid allowed vector"},
      {{{"guiControl", OV_GUI_FILESELECT_SAVE}}, "\"gain\":OV_GUI_FILESELECT_LOAD(SAVE)"},
      {{{"guiControl", OV_GUI_CHECKBOX}}, "\"gain\":OV_GUI_CHECKBOX"},
      {{{"guiControl", OV_GUI_SLIDER}, {"type", Type::String}}, "\"gain\":OV_GUI_SLIDER can not"},
      {{{"guiControl", OV_GUI_SLIDER}}, "\"gain\":OV_GUI_SLIDER must have defined range"},
      {{{"guiControl", OV_GUI_COMBOBOX}}, "\"gain\":OV_GUI_COMBOBOX"}};
  for (const auto& [changes, message] : cases) {
    // A new description for each case keeps earlier changes from adding up.
    AnyDict desc = OvProcessUtil::createParamDesc("gain", Type::Float, OV_GUI_EDIT);
    desc.update(changes);
    Any error;
    EXPECT_FALSE(OvProcessUtil::checkParamDesc(desc, &error));
    EXPECT_THAT(error.utf8(), testing::StartsWith(message));
  }
}

}  // namespace
