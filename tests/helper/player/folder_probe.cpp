// Player control in a fresh process:
//   folder_probe           prints the player folder, then how many files the
//                          search opened and how often it opened the registry
//   folder_probe threads   eight threads ask at once; prints the folder (or
//                          "different answers") and the registry count
//   folder_probe again     asks twice, the player removed in between; prints
//                          both answers and whether the second touched anything
//   folder_probe play URL  writes the playlist for URL and starts the player
#include <ce/windows.h>
#include <ce_testing/seams.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "player/player_control.h"
#include "player/playlist.h"

namespace {

std::string Narrow(LPCWSTR wide) {
    char buffer[1024];
    _snprintf(buffer, sizeof buffer, "%S", wide);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "threads") {
        std::vector<LPCWSTR> answers(8);
        std::vector<std::thread> threads;
        for (auto& answer : answers) threads.emplace_back([&answer] { answer = FindPlayerFolder(); });
        for (auto& t : threads) t.join();
        bool same = true;
        for (auto answer : answers) same = same && answer == answers[0] && wcscmp(answer, answers[0]) == 0;
        std::printf("%s\n%d\n", same ? Narrow(answers[0]).c_str() : "different answers",
                    CeSeamCallCount("RegOpenKeyExW"));
        return 0;
    }
    if (mode == "again") {
        std::string first = Narrow(FindPlayerFolder());
        int files = CeSeamCallCount("CreateFileW"), keys = CeSeamCallCount("RegOpenKeyExW");
        WCHAR program[MAX_PATH];
        _snwprintf(program, MAX_PATH, L"%s\\player.exe", FindPlayerFolder());
        DeleteFileW(program);
        std::string second = Narrow(FindPlayerFolder());
        bool untouched = files == CeSeamCallCount("CreateFileW") && keys == CeSeamCallCount("RegOpenKeyExW");
        std::printf("%s\n%s\n%s\n", first.c_str(), second.c_str(), untouched ? "untouched" : "searched again");
        return 0;
    }
    if (mode == "play" && argc > 2) {
        WCHAR path[MAX_PATH];
        if (WritePlaylist(argv[2], path) == NotCreated) return 1;
        StartPlayer(path);
        std::printf("%s\n", Narrow(path).c_str());
        return 0;
    }
    std::string folder = Narrow(FindPlayerFolder());
    std::printf("%s\n%d\n%d\n", folder.c_str(), CeSeamCallCount("CreateFileW"), CeSeamCallCount("RegOpenKeyExW"));
    return 0;
}
