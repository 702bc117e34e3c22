// Processes on the device: start, exit codes, termination, snapshots.
#include <ce/windows.h>
#include <ce_internal/text.h>
#include <ce_testing/seams.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "run_program.h"
#include "temp_device.h"

using ombrix::test::TempDevice;

namespace {

const wchar_t* kChild = L"\\Program Files\\Test\\child.exe";

// A device with the test child installed at kChild.
struct DeviceWithChild {
    // The device lives as long as this object, so a test keeps it in a local variable while it
    // uses the child.
    TempDevice device;
    DeviceWithChild() { device.install(KERNEL_TEST_CHILD, "\\Program Files\\Test\\child.exe"); }
};

// Starts the child with `commandLine`; the handles go to `info`.
bool Start(const wchar_t* commandLine, PROCESS_INFORMATION& info, const wchar_t* program = kChild) {
    // CreateProcessW takes a command line it may write to, so the constant text is copied into a
    // string that lives through the call.
    std::wstring line = commandLine;
    return CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
}

// A successful start leaves the caller owning both handles. Closing them does not end the process.
void CloseInfo(PROCESS_INFORMATION& info) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// The process ids a snapshot lists, with their program names.
std::set<std::pair<DWORD, std::wstring>> Snapshot() {
    std::set<std::pair<DWORD, std::wstring>> result;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
    EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry;
    // The record's size must be set before the first call, which refuses a wrong one.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        result.insert({entry.th32ProcessID, entry.szExeFile});
    // The loop ends both at the end of the list and on a failure; the error tells them apart. It
    // is read before the snapshot is closed, as a further call might change it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));
    return result;
}

}  // namespace

TEST(Processes, ChildGetsItsCommandLineAsOneArgumentAndTheDevice) {
    DeviceWithChild d;
    // The scale set in this process has to reach the child, which reports it from its environment
    // as 0.5.
    CeSeamSetWaitScale(0.5);
    // The spaces show that the command line is not split: the child must see its program name and
    // one argument, so argc is 2.
    const std::string report = d.device.root() + "/report with spaces.txt";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start((L"report " + ce::FromUtf8(report)).c_str(), info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0xdeadbeef;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 0u);
    // The thread handle is signalled too once the process has ended, so a wait of 0 ms is enough.
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
    CloseInfo(info);
    // Besides its argument the child reports the device's root, the wait scale and that its
    // standard input is not a terminal.
    EXPECT_EQ(d.device.readFile("\\report with spaces.txt"),
              "argc=2\narg=report " + report + "\ndevice=" + d.device.root() + "\nscale=0.5\nstdin_tty=0\n");
}

TEST(Processes, ExitCodesAndEmptyCommandLines) {
    DeviceWithChild d;
    // An empty command line must give the child no argument at all. It ends with 0 in that case,
    // but an empty argument would count as an unknown command and end with 2.
    struct Case {
        const wchar_t* commandLine;
        DWORD code;
    } cases[] = {{L"exit 3", 3}, {L"", 0}, {L"unknown command", 2}};
    for (const Case& c : cases) {
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(Start(c.commandLine, info));
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        EXPECT_EQ(code, c.code) << ce::ToUtf8(c.commandLine);
        CloseInfo(info);
    }
}

TEST(Processes, StartFailuresAreReportedAtOnce) {
    DeviceWithChild d;
    d.device.writeFile("\\Windows\\notes.exe", "just text");
    // The failure must come from CreateProcessW itself, not from a child that starts and ends with
    // an error code. The last path leads above the device's root to a host program and is reported
    // as not found.
    struct Case {
        const wchar_t* program;
        DWORD error;
    } cases[] = {
        {L"\\Windows\\missing.exe", ERROR_FILE_NOT_FOUND},
        {L"\\Windows\\notes.exe", ERROR_BAD_EXE_FORMAT},
        {L"\\..\\bin\\sh", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        PROCESS_INFORMATION info{};
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(Start(L"exit 0", info, c.program)) << ce::ToUtf8(c.program);
        EXPECT_EQ(GetLastError(), c.error) << ce::ToUtf8(c.program);
    }
    // The child is installed and could start, so the error can only come from the seam, which
    // fails the next call.
    CeSeamFail("CreateProcessW", ERROR_NOT_ENOUGH_MEMORY, 0, 1);
    PROCESS_INFORMATION info{};
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(Start(L"exit 0", info));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(Processes, TerminatedProcessReportsTheGivenCode) {
    DeviceWithChild d;
    PROCESS_INFORMATION info{};
    // The child sleeps far longer than the checks below take, so it is still running when they see
    // STILL_ACTIVE and a timed-out wait.
    ASSERT_TRUE(Start(L"sleep 60", info));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 50), WAIT_TIMEOUT);

    // A second handle through OpenProcess sees the same process.
    HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, info.dwProcessId);
    ASSERT_NE(opened, nullptr);
    // The process is ended through one handle, yet both must report the given code 9 instead of
    // STILL_ACTIVE.
    EXPECT_TRUE(TerminateProcess(opened, 9));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, 9u);
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 9u);
    CloseHandle(opened);
    CloseInfo(info);
}

TEST(Snapshots, ListOnlyThisDevicesLiveProcesses) {
    DeviceWithChild d;
    PROCESS_INFORMATION mine{};
    ASSERT_TRUE(Start(L"sleep 60", mine));

    // A process of another device, started the same way from a helper process.
    TempDevice other;
    other.install(KERNEL_TEST_CHILD, "\\Windows\\other.exe");
    PROCESS_INFORMATION foreign{};
    {
        // CreateProcessW starts children on the current device: switch for the call.
        setenv("OMBRIX_DEVICE", other.root().c_str(), 1);
        std::wstring line = L"sleep 60";
        ASSERT_TRUE(CreateProcessW(L"\\Windows\\other.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   nullptr, &foreign));
        // The first device must be current again before the snapshot is taken, because the list
        // depends on the current device.
        setenv("OMBRIX_DEVICE", d.device.root().c_str(), 1);
    }

    const auto listed = Snapshot();
    EXPECT_TRUE(listed.count({mine.dwProcessId, L"child.exe"}));
    // The test program itself belongs to the device as well, though it is not installed there.
    EXPECT_TRUE(listed.count({GetCurrentProcessId(), L"kernel_test"}));
    for (const auto& [pid, name] : listed) EXPECT_NE(pid, foreign.dwProcessId);

    // Only processes of this device can be opened.
    SetLastError(0xdeadbeef);
    // Process 1 exists on the host but not on this device, so it is refused like an id that does
    // not exist.
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Ended (and reaped) processes drop out of the list.
    TerminateProcess(mine.hProcess, 1);
    TerminateProcess(foreign.hProcess, 1);
    // The waits make sure both processes have ended before the list is taken again. The handles
    // are still open then, and that must not keep the ended child listed.
    WaitForSingleObject(mine.hProcess, 10000);
    WaitForSingleObject(foreign.hProcess, 10000);
    const auto after = Snapshot();
    EXPECT_FALSE(after.count({mine.dwProcessId, L"child.exe"}));
    CloseInfo(mine);
    CloseInfo(foreign);
}

TEST(Snapshots, WaitingOnAProcessThatIsNotOurChild) {
    // A process of this device started by someone else: the test's own helper.
    DeviceWithChild d;
    // The helper runs in its own thread so that this one can look for the child while it is up.
    // The child is not started through CreateProcessW, so the wait must work without anything
    // recorded at its start.
    std::thread runner([&] {
        ombrix::test::RunProgram({d.device.hostPath("\\Program Files\\Test\\child.exe"), "sleep 1"},
                                 {"OMBRIX_DEVICE=" + d.device.root()});
    });
    DWORD pid = 0;
    // The child starts at its own pace and its id is unknown here, so it is searched for by name.
    // The 200 tries with 10 ms between them allow about two seconds.
    for (int tries = 0; tries < 200 && !pid; ++tries) {
        for (const auto& [id, name] : Snapshot())
            if (name == L"child.exe") pid = id;
        if (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(pid, 0u);
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    ASSERT_NE(process, nullptr);
    // The child ends by itself after a second, well within the limit, and the wait must notice it.
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    CloseHandle(process);
    // A std::thread must be joined before it is destroyed, and this one also uses the device by
    // reference.
    runner.join();
}

TEST(Snapshots, RecordSizeIsCheckedAndSeamFails) {
    TempDevice device;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry;
    // Four bytes short of the real size, the record must be refused.
    entry.dwSize = sizeof entry - 4;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(Process32FirstW(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseToolhelp32Snapshot(snapshot);

    CeSeamFail("CreateToolhelp32Snapshot", ERROR_NOT_ENOUGH_MEMORY, 0, 1);
    SetLastError(0xdeadbeef);
    // Failure is INVALID_HANDLE_VALUE here, not the null that OpenProcess returns.
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}
