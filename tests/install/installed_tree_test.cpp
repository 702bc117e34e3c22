// The installed tree on its own: `cmake --install` into a staged DESTDIR,
// then the installed programs run with the build tree out of reach (an empty
// folder mounted over it, in a mount namespace of their own), a clean
// environment and another working folder. A program that still needs a file
// of the build tree fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "run_program.h"
#include "temp_device.h"

using namespace ombrix::test;
namespace fs = std::filesystem;

namespace {

// The sanitizers' settings go through the clean environment: their
// suppression files lie in the source tree, which stays in reach.
const char* const kKeptVariables[] = {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ombrix-installed-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        fs::create_directories(top_ + "/work");
        fs::create_directories(top_ + "/home");
        ProgramResult probe = RunProgram(Isolated({"/bin/true"}));
        if (probe.exitCode != 0)
            GTEST_SKIP() << "no mount namespace to put the build tree out of reach (unshare --mount): " << probe.err;
        ProgramResult installed =
            RunProgram({CMAKE_COMMAND, "--install", BuildDir(), "--prefix", "/usr"}, {"DESTDIR=" + top_ + "/stage"}, {}, 120);
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
        prefix_ = top_ + "/stage/usr";
    }

    void TearDown() override {
        std::error_code ec;
        if (!top_.empty()) fs::remove_all(top_, ec);
    }

    // argv run in a mount namespace of its own with an empty folder over the
    // build tree, from another working folder, in a clean environment.
    std::vector<std::string> Isolated(const std::vector<std::string>& argv) const {
        std::vector<std::string> command = {"/usr/bin/unshare", "--mount"};
        if (getuid() != 0) command.push_back("--map-root-user");
        command.insert(command.end(), {"/bin/sh", "-c", "mount -t tmpfs tmpfs \"$0\" && cd \"$1\" && shift && exec \"$@\"",
                                       BuildDir(), top_ + "/work", "/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
                                       "HOME=" + top_ + "/home", "TMPDIR=" + top_});
        for (const char* name : kKeptVariables)
            if (const char* value = std::getenv(name)) command.push_back(std::string(name) + "=" + value);
        command.insert(command.end(), argv.begin(), argv.end());
        return command;
    }

    ProgramResult RunInstalled(const std::string& program, const std::vector<std::string>& args, int seconds = 60) {
        std::vector<std::string> argv = {prefix_ + "/bin/" + program};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(Isolated(argv), {}, {}, seconds);
    }

    std::string top_;
    std::string prefix_;
};

TEST_F(InstalledTree, LaysOutProgramsLibrariesAndShareFiles) {
    const char* const kFiles[] = {
        "bin/iexplore", "bin/player.exe", "bin/reg", "bin/regsvrce", "bin/ombrix-install", "bin/ombrix-demo-server",
        "bin/ombrix-demo", "lib/ombrix/libce_platform.so", "lib/ombrix/libce_player_common.so",
        "lib/ombrix/libce_player_media.so", "lib/ombrix/iexplore-window.so", "lib/ombrix/Ombrix.dll",
        "lib/ombrix/clipdemux.plg", "lib/ombrix/diagtoggle.exe", "lib/ombrix/popuptoggle.exe",
        "lib/ombrix/helperon.exe", "lib/ombrix/helperoff.exe", "share/doc/ombrix/README.md",
        "share/applications/ombrix.desktop", "share/icons/hicolor/scalable/apps/ombrix.svg",
        "share/man/man1/iexplore.1.gz", "share/man/man1/player.exe.1.gz", "share/man/man1/ombrix-demo.1.gz"};
    for (const char* file : kFiles) EXPECT_TRUE(fs::exists(prefix_ + "/" + file)) << file;
}

// The browser starts; the player loads its plug-in and its media module
// from the installed tree and decodes every frame of a clip.
TEST_F(InstalledTree, ProgramsRunWithTheBuildTreeOutOfReach) {
    ProgramResult version = RunInstalled("iexplore", {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "iexplore (Ombrix) 0.1\n");

    const std::string clip = top_ + "/work/clip.flv";
    ProgramResult made = RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=176x144:rate=15:duration=1", "-c:v", "flv1", clip});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ProgramResult decoded = RunInstalled("player.exe", {"--probe", "--decode", "clip.flv"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.out << decoded.err;
    int frames = 0;
    for (const std::string& line : OutputLines(decoded.out))
        if (line.rfind("frame video ", 0) == 0 && line.find(" md5=") != std::string::npos) ++frames;
    EXPECT_EQ(frames, 15) << decoded.out;
}

// The main job from the installed programs: ombrix-install takes what it
// copies onto each device from the installed tree, and every link plays.
TEST_F(InstalledTree, DemoPlaysOneLinkOfEveryNamedSite) {
    ProgramResult demo = RunInstalled("ombrix-demo",
                                      {"--site", "YouTube", "--site", "Google Video", "--site", "Stage6", "--site",
                                       "Crunchyroll", "--site", "tv-links", top_ + "/demo"},
                                      240);
    ASSERT_EQ(demo.exitCode, 0) << demo.out << demo.err;
    EXPECT_NE(demo.out.find("All 5 links did what was asked."), std::string::npos) << demo.out;
    EXPECT_TRUE(fs::exists(top_ + "/demo/contact-sheet.png")) << demo.out;
    EXPECT_EQ(fs::read_symlink(top_ + "/demo/01-youtube/Windows/libce_platform.so").string(),
              prefix_ + "/lib/ombrix/libce_platform.so");
}

}  // namespace
