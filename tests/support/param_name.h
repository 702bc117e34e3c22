// Names of parameterised test cases. A case's name is part of its CTest name,
// which ctest keys its timings by, so it is made from the row's own words
// (never its bytes or an address) and stays the same from run to run.
#pragma once
#include <cctype>
#include <string>
#include <string_view>

namespace ombrix::test {

// `words` as a test name: letters and digits kept, every run of anything
// else one "_", none at either end.
inline std::string ParamName(std::string_view words) {
    std::string name;
    for (char c : words) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

}  // namespace ombrix::test
