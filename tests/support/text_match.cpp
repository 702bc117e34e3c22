/*
 * Each call compiles its pattern anew, and a malformed one throws std::regex_error.
 */
#include "text_match.h"

#include <regex>

namespace ombrix::test {

namespace {

// Copies the groups out as strings, because an smatch only points into the searched text.
std::vector<std::string> Groups(const std::smatch& match) {
    std::vector<std::string> groups;
    for (const auto& group : match) groups.push_back(group.str());
    return groups;
}

}  // namespace

std::vector<std::string> SearchText(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? Groups(match) : std::vector<std::string>();
}

bool TextHas(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

// "[0-9]+" fails on "42\n" here, while SearchText finds "42".
std::vector<std::string> MatchText(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_match(text, match, std::regex(pattern)) ? Groups(match) : std::vector<std::string>();
}

}  // namespace ombrix::test
