// "player.log" beside player.exe: one line for each thing the player does,
// so that tests and the demo can see what it opened and played. The file
// is kept under a size: past it, its older half is dropped.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

class PlayerLog {
public:
    static constexpr size_t kMaxBytes = 1024 * 1024;

    // The log in the folder of the running program.
    PlayerLog();
    // Appends `line` and an LF; safe from any thread and any process.
    void write(std::string_view line) const;
    const std::string& path() const { return path_; }

private:
    void dropOlderHalf(int fd) const;

    std::string path_;
};

// Lines of one kind that a bad stream may bring by the thousand: the first
// few are written, the rest counted, and the count written at the end
// ("play: suppressed …and 12345 more like it").
class RepeatedLines {
public:
    RepeatedLines(const PlayerLog& log, long written) : log_(log), written_(written) {}
    ~RepeatedLines() { close(); }
    RepeatedLines(const RepeatedLines&) = delete;
    RepeatedLines& operator=(const RepeatedLines&) = delete;

    void write(std::string_view line);
    // Writes the count of the lines left out, once.
    void close();

private:
    const PlayerLog& log_;
    const long written_;
    long seen_ = 0;
};
