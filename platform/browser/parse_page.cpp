// Title and links of an HTML page, from gumbo's parse tree.
#include "parse_page.h"

#include "browser_fetch.h"
#include "lazy_gumbo.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace {

constexpr int kMaxTextDepth = 32;  // text nested deeper in an anchor is left out
constexpr size_t kSliceBytes = 2u << 20;  // a page larger than this is parsed in slices

// Appends the text below `node`, blanks collapsed to single spaces.
void CollectText(const GumboNode* node, std::string& out, int depth = 0) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        for (const char* c = node->v.text.text; *c; ++c) {
            bool blank = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f';
            if (!blank) out += *c;
            else if (!out.empty() && out.back() != ' ') out += ' ';
        }
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT || depth >= kMaxTextDepth) return;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        CollectText(static_cast<const GumboNode*>(children.data[i]), out, depth + 1);
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

// Where a slice of a large page ends: the first anchor start tag ("<a" and a
// blank or ">") at or after `from`, outside comments and script and style
// text; the page's end when there is none. `at` is where the scan stands,
// outside all of those, and moves on.
size_t NextCut(std::string_view html, size_t& at, size_t from) {
    for (at = html.find('<', at); at != std::string_view::npos; at = html.find('<', at + 1)) {
        size_t end = std::string_view::npos;
        if (StartsNoCase(html, at, "<!--")) end = html.find("-->", at + 4);
        else if (StartsNoCase(html, at, "<script")) end = html.find("</", at + 7);  // the script's end tag
        else if (StartsNoCase(html, at, "<style")) end = html.find("</", at + 6);
        else if (at >= from && StartsNoCase(html, at, "<a") && at + 2 < html.size() &&
                 (std::isspace(static_cast<unsigned char>(html[at + 2])) || html[at + 2] == '>'))
            return at;
        else continue;
        if (end == std::string_view::npos) break;
        at = end;
    }
    return at = html.size();
}

// Adds the title (when the page has none yet) and the links of one slice.
void ParseSlice(std::string_view html, const std::string& address, Page& page) {
    GumboOutput* output = gumbo_parse_with_options(GumboDefaultOptions(), html.data(), html.size());
    if (!output) return;
    // Walks the tree without recursion, so a deeply nested page cannot exhaust the stack.
    std::vector<const GumboNode*> todo{output->root};
    while (!todo.empty()) {
        const GumboNode* node = todo.back();
        todo.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& element = node->v.element;
        if (element.tag == GUMBO_TAG_TITLE && page.title.empty()) {
            CollectText(node, page.title);
            page.title = Trimmed(page.title);
        } else if (element.tag == GUMBO_TAG_A) {
            const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
            std::string target = href ? ResolveAddress(address, href->value) : std::string();
            if (!target.empty()) {
                std::string text;
                CollectText(node, text);
                page.links.push_back({Trimmed(text), target});
            }
        }
        for (unsigned i = element.children.length; i-- > 0;)
            todo.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
    gumbo_destroy_output(GumboDefaultOptions(), output);
}

}  // namespace

// A parse tree costs many times the page it holds, so a large page is parsed
// a slice at a time, each cut where an anchor starts.
Page ParsePage(const std::string& html, const std::string& address) {
    Page page;
    std::string_view text = html;
    size_t scan = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.size() - start <= kSliceBytes ? text.size() : NextCut(text, scan, start + kSliceBytes);
        ParseSlice(text.substr(start, end - start), address, page);
        start = end;
    }
    return page;
}
