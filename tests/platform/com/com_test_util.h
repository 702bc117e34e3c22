// Small helpers of the COM library's tests.
#pragma once
#include <ce/windows.h>
#include <ce_internal/text.h>

#include "registry_values.h"

#include <optional>
#include <string>

namespace com_test {

using ombrix::test::KeyExists;
using ombrix::test::RegString;

inline std::wstring Wide(const std::string& text) {
    return ce::FromUtf8(text);
}

}  // namespace com_test
