/*
 * Runs the action and turns an OvAssertFailure into a result that quotes its text; other
 * exceptions pass through, and an empty message matches any text.
 */
#include "tests/support/assertions.h"

testing::AssertionResult raisesAssertion(const std::function<void()>& action, std::string_view message) {
  try {
    action();
  } catch (const OvAssertFailure& failure) {
    const std::string_view text = failure.what();
    if (text.find(message) != text.npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "raised \"" << text << "\", which lacks \"" << message << '"';
  }
  return testing::AssertionFailure() << "raised no assertion";
}
