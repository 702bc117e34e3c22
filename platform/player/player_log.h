// "player.log" beside player.exe: one line for each thing the player does,
// so that tests and the demo can see what it opened and played.
#pragma once
#include <string>
#include <string_view>

class PlayerLog {
public:
    // The log in the folder of the running program.
    PlayerLog();
    // Appends `line` and an LF; safe from any thread and any process.
    void write(std::string_view line) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
