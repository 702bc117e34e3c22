// A registry writer that never stops on its own: the test kills it in the
// middle of a change. Each round creates "Software\Kill\K<n>\A\B\C" (parents
// in the same change), deletes the tree of round n-2 and records the round.
#include <ce/windows.h>

#include <string>

int main() {
    HKEY kill = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kill", 0, nullptr, 0, 0, nullptr, &kill, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    // A writer started again carries on from the last round recorded.
    DWORD round = 0;
    DWORD size = sizeof round;
    if (RegQueryValueExW(kill, L"round", nullptr, nullptr, reinterpret_cast<BYTE*>(&round), &size) == ERROR_SUCCESS) ++round;
    for (;; ++round) {
        HKEY leaf = nullptr;
        const std::wstring path = L"K" + std::to_wstring(round) + L"\\A\\B\\C";
        if (RegCreateKeyExW(kill, path.c_str(), 0, nullptr, 0, 0, nullptr, &leaf, nullptr) != ERROR_SUCCESS) return 1;
        RegSetValueExW(leaf, L"round", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), sizeof round);
        RegCloseKey(leaf);
        if (round >= 2) RegDeleteKeyW(kill, (L"K" + std::to_wstring(round - 2)).c_str());
        RegSetValueExW(kill, L"round", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), sizeof round);
    }
}
