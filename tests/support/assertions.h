#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "core/base/exception.h"

/// Succeeds when `action` raises an assertion whose text contains `message`.
testing::AssertionResult raisesAssertion(const std::function<void()>& action, std::string_view message = {});

/// EXPECT_ASSERTION(statement) or EXPECT_ASSERTION(statement, "part of the message").
#define EXPECT_ASSERTION(statement, ...) EXPECT_TRUE(raisesAssertion([&] { statement; } __VA_OPT__(, ) __VA_ARGS__))
