// The links the demo opens: one video page of every kind of site the helper
// knows, a few of their other forms, and one ordinary page. The demo server
// lists them and the whole-chain tests walk them, so both agree on what a
// site's link looks like and what the demo does with it.
#pragma once
#include <span>
#include <string_view>

namespace ombrix::demo {

// What the demo answers in the helper's menu; Page is a link with no menu.
enum class DemoAction { Play, Save, LinkedPage, Page };

struct DemoLink {
    std::string_view site;  // a short name for people, unique in the list
    std::string_view link;
    DemoAction action;
};

// Every demo link, site kinds first in the helper's order.
std::span<const DemoLink> DemoLinks();

// "play", "save", "linked page" or "page".
std::string_view ActionName(DemoAction action);

// The menu command id that picks `action` ("9001".."9003"), "" for Page.
std::string_view MenuAnswer(DemoAction action);

}  // namespace ombrix::demo
