// The end report of a play: what each stream was, what was shown, dropped
// and heard, what was read and how the play ended.
#pragma once
#include <map>
#include <string>

#include "end_reason.h"
#include "player_log.h"

class PlayReport {
public:
    explicit PlayReport(PlayerLog& log) : log_(log) {}

    // A decoded picture of media time `time`, from the codec named `codec`.
    void picture(double time, const std::string& codec);
    void sound(const std::string& codec) { audioName_ = codec; }
    // Pictures after a seek do not follow the ones before.
    void seeked() { haveLast_ = false; }
    // The stream's frame rate, from the steps between its pictures; 0 when unknown.
    double frameRate() const;

    struct Counts {
        long shown = 0;
        long dropped = 0;
        double sound = 0;   // seconds
        double played = 0;  // seconds of the stream's time the clock ran through
        long videoPackets = 0;
        long audioPackets = 0;
        long long bytes = 0;
    };
    // Writes the report's lines.
    void write(const Counts& counts, const PlayEnd& end) const;

private:
    PlayerLog& log_;
    long pictures_ = 0;
    std::string videoName_, audioName_;
    bool haveLast_ = false;
    double last_ = 0;
    std::map<long, long> steps_;  // step between pictures in ms -> how often
};
