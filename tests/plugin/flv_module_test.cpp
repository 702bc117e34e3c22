// The built module "clipdemux.plg" as the player loads it: its exports and
// what its registration leaves in the host.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <ce_testing/seams.h>

#include "flv_format.h"
#include "run_program.h"
#include "temp_device.h"

using ombrix::test::BuildDir;
using ombrix::test::RunProgram;

namespace {

// The module is taken from the build tree, so it must be built before these tests run.
std::string ModulePath() { return BuildDir() + "/platform/player/clipdemux.plg"; }

}  // namespace

TEST(FlvModule, ExportsOnlyItsEntryPoints) {
    // Lists the dynamic symbols the module itself defines, leaving out those it imports.
    auto nm = RunProgram({"/usr/bin/nm", "-D", "--defined-only", ModulePath()});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::set<std::string> functions;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string value, kind, name;
        fields >> value >> kind >> name;
        // Code, weak symbols and both kinds of data count, so a stray inline function or global
        // variable fails the test as well.
        if (kind == "T" || kind == "W" || kind == "D" || kind == "B")
            functions.insert(name);
    }
    EXPECT_EQ(functions, (std::set<std::string>{"DLLRegister", "DLLUnRegister", "DllMain"}));
}

TEST(FlvModule, LoadingTurnsOffThreadNotifications) {
    // Clears the call counts, which earlier tests may have raised.
    CeSeamReset();
    ASSERT_EQ(Plugin_Load(ModulePath().c_str()), ERR_NONE);
    EXPECT_EQ(CeSeamCallCount("DisableThreadLibraryCalls"), 1);
    Plugin_UnloadAll();
}

TEST(FlvModule, RegistersOnlyWithTheHostVersionItKnows) {
    // 0x20F and 0x211 are the neighbours of 0x210 and the last value is its negative, so neither a
    // minimum version nor a comparison without the sign would pass.
    for (int version : {0, 0x20F, 0x211, -0x210}) {
        EXPECT_EQ(DLLRegister(version), ERR_NOT_COMPATIBLE) << version;
        EXPECT_EQ(NodeFindDef(FLV_CLASS), nullptr);
        EXPECT_EQ(StringFind(FLV_CLASS, NODE_NAME), nullptr);
    }
}

TEST(FlvModule, LoadingRegistersTheClassAndItsTexts) {
    ASSERT_EQ(Plugin_Load(ModulePath().c_str()), ERR_NONE);
    const nodedef* def = NodeFindDef(FLV_CLASS);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->ParentClass, FORMAT_CLASS);
    EXPECT_EQ(def->Priority, 990);
    EXPECT_EQ(def->Size, static_cast<int>(sizeof(FlvFormat)));
    // The space at the end belongs to the registered name.
    EXPECT_STREQ(StringFind(FLV_CLASS, NODE_NAME), L"Flash Video ");
    EXPECT_STREQ(StringFind(FLV_CLASS, FORMAT_EXTS), L"flv:v");
    EXPECT_STREQ(StringFind(FLV_CLASS, FORMAT_CONTENTTYPE), L"video/flv,video/x-flv");
    // expected is 0 where no class may claim the address.
    struct Case {
        const wchar_t* address;
        const char* contentType;
        fourcc_t expected;
    } cases[] = {
        {L"\\My Documents\\clip.flv", "", FLV_CLASS},
        {L"http://cdn.example/get/CLIP.FLV?sig=1#t", "application/octet-stream", FLV_CLASS},
        {L"http://cdn.example/get_video?id=1", "video/x-flv", FLV_CLASS},
        {L"http://cdn.example/get_video?id=1", "Video/FLV; charset=binary", FLV_CLASS},
        {L"http://cdn.example/get_video?id=1.flv", "text/html", 0},
        {L"\\clip.flvx", "", 0},
        {L"\\flv", "", 0},
    };
    // The extension is read without regard to case and before any query or fragment, so
    // CLIP.FLV?sig=1#t matches and ?id=1.flv does not. A content type matches in any case and with
    // parameters after it.
    for (const Case& c : cases)
        EXPECT_EQ(Format_FindClass(c.address, c.contentType), c.expected) << testing::PrintToString(c.address);
    Plugin_UnloadAll();
    EXPECT_EQ(NodeFindDef(FLV_CLASS), nullptr);
    EXPECT_EQ(Format_FindClass(L"\\clip.flv", ""), 0u);
}

TEST(FlvModule, TextsAreRegisteredBeforeTheClass) {
    CeSeamReset();
    ASSERT_EQ(DLLRegister(CONTEXT_VERSION), ERR_NONE);
    EXPECT_EQ(CeSeamCallCount("StringAdd"), 3);
    EXPECT_EQ(CeSeamCallCount("NodeRegisterClass"), 1);
    // The only class registration comes after the last of the three texts, hence after all of
    // them.
    EXPECT_LT(CeSeamLastCall("StringAdd"), CeSeamLastCall("NodeRegisterClass"));
    EXPECT_EQ(DLLUnRegister(), ERR_NONE);
    CeSeamReset();
}

TEST(FlvModule, UnregisteringAnswersForTheClassItNeverRegistered) {
    ASSERT_EQ(DLLRegister(CONTEXT_VERSION), ERR_NONE);
    EXPECT_EQ(DLLUnRegister(), ERR_NONE);
    EXPECT_EQ(NodeFindDef(FLV_CLASS), nullptr);
    EXPECT_EQ(StringFind(FLV_CLASS, NODE_NAME), nullptr);

    // Only the second removal's answer counts.
    const DWORD refused = static_cast<DWORD>(ERR_NOT_SUPPORTED);
    // Skips no call and fails one, so the first of the two removals is refused and the answer
    // stays ERR_NONE.
    CeSeamFail("NodeUnRegisterClass", refused, 0, 1);
    EXPECT_EQ(DLLUnRegister(), ERR_NONE);
    // Skips one call and fails the next, so the refusal hits the second removal and becomes the
    // answer.
    CeSeamFail("NodeUnRegisterClass", refused, 1, 1);
    EXPECT_EQ(DLLUnRegister(), ERR_NOT_SUPPORTED);
    CeSeamReset();
}
