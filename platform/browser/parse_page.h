// What the browser shows of an HTML page: its title and its links, parsed
// with gumbo, an HTML5 parser, so that pages are read as a browser reads them.
#pragma once
#include <string>
#include <vector>

struct PageLink {
    std::string text;     // the anchor's text, blanks collapsed ("" when it has none)
    std::string address;  // the href resolved against the page's address
};

struct Page {
    std::string title;
    std::vector<PageLink> links;  // in document order; anchors without a usable href are left out
};

// Parses `html` fetched from `address`.
// A page of more than a few megabytes is parsed a slice at a time, cut
// where an anchor starts, so that its parse costs a few times its size.
Page ParsePage(const std::string& html, const std::string& address);
