// What the browser side (helper/browser) and the site resolvers
// (helper/sites) both speak of: the user's choice, the capacities of a link
// and of a "Save video" result, one load request, and the contract every
// resolver keeps. Both folders include this header; it includes neither.
//
// The contract every resolver keeps:
// - `link` is the link as the classifier accepted it (at most
//   LinkCapacity - 1 characters); it is read during the call only.
// - ChoiceSave: the stream address goes into `result` (ResultCapacity wide
//   characters) through StoreStreamAddress; no playlist, no player. An empty
//   result after the call means no address was found.
// - ChoicePlay: the playlist is written and the player started; `result` is
//   null and never touched.
// - A resolver ends through DeliverStream (sites/resolvers.h), which keeps
//   the two rules above.
// - A resolver returns nothing: it reports its own failures to the user and
//   the diagnostic log, and frees what it holds on every path.
#pragma once
#include <ce/windef.h>

#include <cstddef>
#include <cstdint>

// The user's answer to the menu: the chosen item's identifier minus
// MenuCommandBase (browser/popup_menu.h).
enum MenuChoice : int32_t {
    ChoiceNone = 0,
    ChoicePlay = 1,
    ChoiceSave = 2,
    ChoiceLinkedPage = 3,
};

// Capacity, terminator included, of a link's working copy and of every
// link field that takes it over; a link is at most LinkCapacity - 1 long.
inline constexpr size_t LinkCapacity = 1400;

// Capacity, terminator included, of the result buffer of a "Save video" request.
inline constexpr size_t ResultCapacity = 2048;

// One load request; belongs to its worker thread once that has started.
struct LoadRequest {
    int32_t siteKind;         // a SiteKind (sites/classify_link.h)
    int32_t choice;           // ChoicePlay or ChoiceSave
    WCHAR* result;            // ChoiceSave: the caller's result buffer; else null
    WCHAR link[LinkCapacity];
    LONG tap;                 // the tap's number (NumberTap)
};
