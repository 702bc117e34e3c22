// Writes mutants of a real FLV clip: each one has one to three of its tags
// damaged, most in the fields a stream's time and layout hang on (time
// stamp and its extension byte, size, type), the rest in the payload. The
// same seed always gives the same file, so that a run can be told again.
//   fuzz_flv_mutants CLIP.flv OUTDIR COUNT    writes OUTDIR/mutant_NNN.flv
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Tag {
    size_t start;  // first byte of the tag header
    size_t size;   // payload bytes
};

// The tags of an FLV file: after the 9-byte header and a 4-byte back-pointer,
// an 11-byte header, the payload and a back-pointer each.
std::vector<Tag> Tags(const std::string& flv) {
    std::vector<Tag> tags;
    for (size_t at = 13; at + 11 <= flv.size();) {
        auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(flv[at + i])); };
        size_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
        tags.push_back({at, size});
        at += 11 + size + 4;
    }
    return tags;
}

std::string Mutant(const std::string& clip, const std::vector<Tag>& tags, unsigned seed) {
    std::mt19937 random(seed);
    std::string flv = clip;
    int damages = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < damages; ++i) {
        const Tag& tag = tags[random() % tags.size()];
        unsigned kind = random() % 10;
        size_t at = tag.start;
        if (kind < 5)
            at += 4 + random() % 4;  // time stamp, extension byte last
        else if (kind < 7)
            at += 1 + random() % 3;  // size
        else if (kind < 8)
            at += 0;  // type
        else
            at += 11 + (tag.size ? random() % tag.size : 0);  // payload
        if (at < flv.size())
            flv[at] = static_cast<char>(random() & 0xff);
    }
    return flv;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: fuzz_flv_mutants CLIP.flv OUTDIR COUNT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string clip((std::istreambuf_iterator<char>(in)), {});
    std::vector<Tag> tags = Tags(clip);
    int count = atoi(argv[3]);
    if (clip.compare(0, 3, "FLV") != 0 || tags.empty() || count <= 0) {
        fprintf(stderr, "fuzz_flv_mutants: %s is no FLV clip with tags, or COUNT is not a number\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/mutant_%03d.flv", i);
        std::ofstream(std::string(argv[2]) + name, std::ios::binary) << Mutant(clip, tags, static_cast<unsigned>(i));
    }
    return 0;
}
