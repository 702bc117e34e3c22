// A text search as an assertion: a failure shows the text that was searched,
// not only "false".
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace ombrix::test {

// Whether `text` holds `part`. The text is shown either way, so that
// EXPECT_TRUE and EXPECT_FALSE both print what was searched.
inline testing::AssertionResult HoldsText(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos)
        return testing::AssertionSuccess() << "it holds " << testing::PrintToString(part) << ":\n" << text;
    return testing::AssertionFailure() << "it lacks " << testing::PrintToString(part) << ":\n" << text;
}

}  // namespace ombrix::test
