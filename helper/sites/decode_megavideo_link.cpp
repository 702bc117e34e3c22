// Megavideo writes letters, digits and ":", "." and "/" of its stream
// addresses as other letters or as percent codes; this list turns them back.
#include "sites/decode_megavideo_link.h"

#include "sites/text_substitution.h"

namespace {

// Order matters: each entry runs over what the earlier ones have left.
constexpr TextSubstitution megavideoCodes[] = {
    {"%07", ':'}, {"%13", '.'}, {"%12", '/'}, {"%5C", 'a'}, {"_", 'b'},
    {"%5E", 'c'}, {"Y", 'd'},   {"X", 'e'},   {"%5B", 'f'}, {"Z", 'g'},
    {"U", 'h'},   {"T", 'i'},   {"Q", 'l'},   {"P", 'm'},   {"R", 'o'},
    {"M", 'p'},   {"N", 's'},   {"I", 't'},   {"K", 'v'},   {"J", 'w'},
    {"%0D", '0'}, {"%0C", '1'}, {"%0F", '2'}, {"%0E", '3'}, {"%09", '4'},
    {"%08", '5'}, {"%0B", '6'}, {"%0A", '7'}, {"%05", '8'}, {"%04", '9'},
};

}  // namespace

char* DecodeMegavideoLink(char* text) {
    ApplySubstitutions(text, megavideoCodes);
    return CopyWithoutPlaceholders(text, "?dfile=video.flv");
}
