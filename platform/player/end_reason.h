// How a play ended, and the words the player says for it.
#pragma once
#include <ce/player/common.h>

#include <string>

enum class EndReason {
    EndOfStream,  // the stream was read to its end
    Closed,       // the person or the helper closed the player
    CutShort,     // the data stopped before its end: a failed read, a stall, a short body
    Failed,       // it could not be opened or read
};

struct PlayEnd {
    EndReason reason = EndReason::EndOfStream;
    int result = ERR_NONE;  // the last read's ERR_
    filepos_t bytes = 0;    // CutShort: how many bytes came
    std::string why;        // Failed: what could not be done
};

// "end of stream", "closed", "stream cut short after N bytes" or the failure's words.
std::string DescribeEnd(const PlayEnd& end);

// True when the play did not do what was asked (the exit status is 1).
inline bool PlayFailed(const PlayEnd& end) {
    return end.reason == EndReason::CutShort || end.reason == EndReason::Failed;
}
