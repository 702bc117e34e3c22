// Time stamps as the play goes by: a stream whose time jumps by more than
// a few seconds from its last packet (a corrupt tag, a spliced stream) is
// played on from where it was, rather than waited for or run through. A
// stream's first packet is measured against the last packet of the others.
#pragma once
#include <ce/player/common.h>

#include <array>

class TimeStampMender {
public:
    // A jump of more than this between two packets of one stream is a discontinuity.
    static constexpr double kJump = 2.0;

    struct Mended {
        double time = 0;        // seconds on the play's time line
        bool jumped = false;    // this packet began a discontinuity
        double from = 0;        // then: the stream's last time stamp, and this one, in seconds
        double to = 0;
    };

    // The time of a packet of stream `stream` stamped `stamp`.
    Mended mend(int stream, tick_t stamp);
    // Forgets the streams' last times (after a seek the stamps count again as they stand).
    void reset() {
        streams_ = {};
        any_ = false;
    }

private:
    struct Stream {
        bool seen = false;
        double last = 0;    // last stamp, seconds
        double mended = 0;  // its mended time
        double step = 0.04; // the last ordinary step between packets
        double offset = 0;  // mended time minus stamp
    };
    std::array<Stream, FORMAT_MAXSTREAM> streams_{};
    // The last packet of any stream: a stream's first packet is measured against it.
    bool any_ = false;
    double anyLast_ = 0;
    double anyMended_ = 0;
};
