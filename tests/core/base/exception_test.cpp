/*
 * Pins down the exception classes and the assertion functions and macros that throw them. The
 * assertion tests compare the text an exception carries with the text that reached the log, so one
 * failure must read the same in both places.
 */
#include "core/base/exception.h"

#include <gmock/gmock.h>

#include "core/base/format.h"
#include "tests/support/assertions.h"
#include "tests/support/log_capture.h"

namespace {

template <class Action>
std::string messageOf(Action action) {
  try {
    action();
  } catch (const OvException& exception) {
    return exception.what();
  }
  // Reached when the action returns normally; an exception of another type passes through to the
  // test framework.
  return "nothing thrown";
}

TEST(Exception, EachClassHasADefaultMessage) {
  EXPECT_STREQ(OvException(), "Velmora SDK exception");
  EXPECT_STREQ(OvParamException(), "unknown parameter");
  EXPECT_STREQ(OvAssertFailure(), "assertion failure");
  EXPECT_STREQ(OvFileException(), "file access error");
}

TEST(Exception, OwnsACopyOfAtMost1023Characters) {
  OvException assigned("old");
  {
    const OvParamException original(std::string(2000, 'x').c_str());
    // The original dies at the end of this block, so the check below fails if only its pointer was
    // copied.
    assigned = OvException(original);
  }
  const OvException& self = assigned;
  // Going through a reference makes this a self-assignment, which has to keep the text.
  assigned = self;
  EXPECT_EQ(assigned.what(), std::string(1023, 'x'));
}

TEST(Assertion, LogsAndThrowsTheSameText) {
  const LogCapture log;
  const std::string plain = messageOf([] { ovAssertFail("core/queue(79)"); });
  // The "%s" in the explanation must come out as it went in, so it cannot serve as a format
  // string.
  const std::string explained = messageOf([] { ovAssertFail("core/queue(80)", "100%s full"); });
  EXPECT_EQ(plain, "*** Assertion failed at core/queue(79)");
  EXPECT_EQ(explained, "*** Assertion failed at core/queue(80): \n100%s full");
  EXPECT_THAT(log.lines(OV_LOG_ERROR), testing::ElementsAre(plain, explained));
}

TEST(Assertion, TheMacrosNameTheSourceLineAndEvaluateOnlyWhatTheyNeed) {
  EXPECT_ASSERTION(OV_FAIL(), ovFormat("tests/core/base/exception_test(%d)", __LINE__));
  int conditions = 0, messages = 0;
  // The inner parentheses keep the comma from splitting the condition into two macro arguments.
  const auto check = [&](bool holds) { OV_ASSERT((++conditions, holds), ovFormat("message %d", ++messages)); };
  check(true);
  // The number is 1 although this is the second check: the one that held formatted no message.
  EXPECT_ASSERTION(check(false), "): \nmessage 1");
  EXPECT_EQ(conditions, 2);
  EXPECT_ASSERTION(ovAssertFailAt("v1.0/source", 7), " v1.0/source(7)");
}

}  // namespace
