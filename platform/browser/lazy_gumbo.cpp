// gumbo, loaded at the first page parsed instead of at program start: a
// browser asked only for its usage never parses a page. Each function below
// stands in for gumbo's own of the same name and calls it through the loaded
// library.
#include "lazy_gumbo.h"

#include "ce_internal/lazy_library.h"

namespace {

struct Gumbo {
    Gumbo() {
        const ce::LazyLibrary library("libgumbo.so.1");
        default_options = library.Find<const GumboOptions*>("kGumboDefaultOptions");
        parse_with_options = library.Find<decltype(parse_with_options)>("gumbo_parse_with_options");
        get_attribute = library.Find<decltype(get_attribute)>("gumbo_get_attribute");
        destroy_output = library.Find<decltype(destroy_output)>("gumbo_destroy_output");
    }

    const GumboOptions* default_options;
    decltype(&::gumbo_parse_with_options) parse_with_options;
    decltype(&::gumbo_get_attribute) get_attribute;
    decltype(&::gumbo_destroy_output) destroy_output;
};

const Gumbo& Library() {
    static const Gumbo gumbo;
    return gumbo;
}

}  // namespace

const GumboOptions* GumboDefaultOptions() {
    return Library().default_options;
}

// Only the output of a parse reaches the other two, so they need no check.
extern "C" {

GumboOutput* gumbo_parse_with_options(const GumboOptions* options, const char* buffer, size_t length) {
    return Library().parse_with_options && options ? Library().parse_with_options(options, buffer, length) : nullptr;
}

GumboAttribute* gumbo_get_attribute(const GumboVector* attributes, const char* name) {
    return Library().get_attribute(attributes, name);
}

void gumbo_destroy_output(const GumboOptions* options, GumboOutput* output) {
    Library().destroy_output(options, output);
}

}  // extern "C"
