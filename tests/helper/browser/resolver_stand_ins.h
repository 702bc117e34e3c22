// What the tests learn from the resolver stand-ins.
#pragma once
#include "browser/popup_menu.h"
#include "sites/classify_link.h"

#include <string>
#include <vector>

inline constexpr const char* kStandInStream = "http://stream.example/clip.flv";

struct ResolverCall {
    SiteKind kind;
    std::wstring link;
    MenuChoice choice;
};

std::vector<ResolverCall> ResolverCalls();
