/*
 * Puts the end of a play into words: fixed phrases, a byte count for CutShort, the caller's `why`
 * for Failed.
 */
#include "end_reason.h"

std::string DescribeEnd(const PlayEnd& end) {
    switch (end.reason) {
        case EndReason::EndOfStream:
            return "end of stream";
        case EndReason::Closed:
            return "closed";
        case EndReason::CutShort:
            return "stream cut short after " + std::to_string(end.bytes) + " bytes";
        case EndReason::Failed:
            break;
    }
    return end.why;
}
