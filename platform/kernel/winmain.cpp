// The host entry point of a device program: its one argument is the
// command line that WinMain receives.
#include <ce/winbase.h>
#include <ce_internal/text.h>

#include <string>

int main(int argc, char** argv) {
    constexpr int kShowNormal = 1;
    std::wstring commandLine = argc > 1 ? ce::FromUtf8(argv[1]) : std::wstring();
    return WinMain(GetModuleHandleW(nullptr), nullptr, commandLine.data(), kShowNormal);
}
