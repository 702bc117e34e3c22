/*
 * Turns stamps into a continuous time line by adding an offset per stream, which changes only at a
 * jump or when a stream first appears after another.
 */
#include "time_stamp_mender.h"

#include <cmath>

TimeStampMender::Mended TimeStampMender::mend(int stream, tick_t stamp) {
    Mended out;
    double time = static_cast<double>(stamp) / TICKSPERSEC;
    if (stream < 0 || stream >= FORMAT_MAXSTREAM) {
        out.time = time;
        return out;
    }
    Stream& s = streams_[static_cast<size_t>(stream)];
    if (!s.seen && any_) {
        s.seen = true;
        s.last = anyLast_;
        s.mended = anyMended_;
        // With no step of its own yet, a new stream that jumps starts exactly at the latest
        // packet's mended time.
        s.step = 0;
        s.offset = anyMended_ - anyLast_;
    }
    if (s.seen) {
        double step = time - s.last;
        if (std::fabs(step) > kJump) {
            // The stream goes on one ordinary step after its last packet.
            out.jumped = true;
            out.from = s.last;
            out.to = time;
            // Last stamp 10, mended 10, step 0.04, new stamp 500: the offset becomes -489.96 and
            // the packet plays at 10.04.
            s.offset = s.mended + s.step - time;
        } else if (step > 0) {
            s.step = step;
        }
    }
    s.seen = true;
    s.last = time;
    s.mended = time + s.offset;
    any_ = true;
    anyLast_ = time;
    anyMended_ = s.mended;
    out.time = s.mended;
    return out;
}
