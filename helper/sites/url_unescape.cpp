// Decoding the few escapes that the sites write into stream addresses.
#include "sites/text_substitution.h"
#include "sites/url_helpers.h"

namespace {

// Only these, in this order, with upper-case hexadecimal digits; row 2 may
// leave a backslash-slash pair that row 6 then turns into one slash.
constexpr TextSubstitution unescapeTable[] = {
    {"%26", '&'}, {"%2F", '/'}, {"%3A", ':'}, {"%3D", '='}, {"%3F", '?'}, {"\\/", '/'},
};

}  // namespace

char* UrlUnescape(char* text) {
    ApplySubstitutions(text, unescapeTable);
    return CopyWithoutPlaceholders(text, "");
}
