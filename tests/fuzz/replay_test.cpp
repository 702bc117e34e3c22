// Every stored fuzz corpus file run through its target again, so that an
// input that once crashed, leaked or hung stays fixed.
#include "fuzz_entries.h"

#include "temp_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The corpus name serves twice: as the folder to read and, in the name generator of the
// instantiation below, as the test's suffix, for example "flv".
struct Target {
    const char* corpus;  // folder under tests/fuzz/corpus
    int (*entry)(const uint8_t*, size_t);
};

// googletest finds this by argument lookup and shows the corpus name in a failure instead of the
// struct's raw bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.corpus; }

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryFileRunsThrough) {
    const fs::path folder = fs::path(ombrix::test::SourceDir()) / "tests/fuzz/corpus" / GetParam().corpus;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    // The directory iterator gives no fixed order; sorting keeps runs comparable.
    std::sort(files.begin(), files.end());
    // An empty folder would otherwise pass without running anything.
    ASSERT_FALSE(files.empty()) << folder;
    for (const fs::path& file : files) {
        // Names the file in assertion failures raised while its entry runs.
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The entry's return value is not looked at: coming back at all is what counts.
        GetParam().entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

// A new target needs a row here and a folder of the same name; the name must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         testing::Values(Target{"flv", ombrix::fuzz::FlvEntry}, Target{"scan", ombrix::fuzz::ScanEntry},
                                         Target{"link", ombrix::fuzz::LinkEntry},
                                         Target{"tvlinks", ombrix::fuzz::TvlinksEntry},
                                         Target{"http", ombrix::fuzz::HttpEntry},
                                         Target{"resolve", ombrix::fuzz::ResolveEntry},
                                         Target{"player_http", ombrix::fuzz::PlayerHttpEntry}),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.corpus); });

}  // namespace
