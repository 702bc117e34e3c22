// The Debian package as `make package` makes it (CPack, into a folder of the
// test's own): its name, its files under /usr and its computed dependencies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "run_program.h"
#include "temp_device.h"

using namespace ombrix::test;
namespace fs = std::filesystem;

namespace {

TEST(DebianPackage, HoldsTheInstalledTreeAndComputedDependencies) {
    if (!fs::exists("/usr/bin/dpkg-deb") || !fs::exists("/usr/bin/dpkg-shlibdeps"))
        GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is missing (Debian's dpkg-dev): the package is not checked";
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ombrix-package-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    ProgramResult packed = RunProgram({CPACK_COMMAND, "--config", BuildDir() + "/CPackConfig.cmake", "-B", folder}, {}, {}, 240);
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;

    std::string deb;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".deb") deb = entry.path().filename();
    ProgramResult arch = RunProgram({"/usr/bin/dpkg", "--print-architecture"});
    EXPECT_EQ(deb, "ombrix_0.1_" + OutputLines(arch.out).at(0) + ".deb");

    ProgramResult contents = RunProgram({"/usr/bin/dpkg-deb", "--contents", folder + "/" + deb});
    ASSERT_EQ(contents.exitCode, 0) << contents.err;
    for (const char* file : {"./usr/bin/iexplore", "./usr/bin/player.exe", "./usr/bin/ombrix-install",
                             "./usr/bin/ombrix-demo", "./usr/lib/ombrix/libce_platform.so",
                             "./usr/lib/ombrix/libce_player_media.so", "./usr/lib/ombrix/Ombrix.dll",
                             "./usr/lib/ombrix/clipdemux.plg", "./usr/lib/ombrix/helperon.exe",
                             "./usr/share/applications/ombrix.desktop", "./usr/share/man/man1/ombrix-demo.1.gz"})
        EXPECT_NE(contents.out.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << contents.out;
    EXPECT_EQ(contents.out.find("/build"), std::string::npos) << contents.out;

    // Computed from what the programs link (libavcodec through the media
    // module), from what the platform loads when first needed (libcurl), and
    // what the demo runs.
    ProgramResult depends = RunProgram({"/usr/bin/dpkg-deb", "--field", folder + "/" + deb, "Depends"});
    for (const char* package : {"libavcodec", "libsdl2", "libwebkit2gtk-4.1", "libc6", "libcurl4", "libsqlite3",
                                "ffmpeg", "imagemagick"})
        EXPECT_NE(depends.out.find(package), std::string::npos) << package << " in " << depends.out;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
