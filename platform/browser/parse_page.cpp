// Title and links of an HTML page, from gumbo's parse tree.
#include "parse_page.h"

#include "browser_fetch.h"
#include "lazy_gumbo.h"

#include <vector>

namespace {

constexpr int kMaxTextDepth = 32;  // text nested deeper in an anchor is left out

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

}  // namespace

Page ParsePage(const std::string& html, const std::string& address) {
    Page page;
    GumboOutput* output = gumbo_parse_with_options(GumboDefaultOptions(), html.data(), html.size());
    if (!output) return page;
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
    return page;
}
