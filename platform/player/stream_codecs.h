// The codecs of one opened format: a decoder per stream, opened from the
// stream's description when its first packet arrives.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "media_api.h"

class StreamCodecs {
public:
    // The decoder for `stream`; null when it has none. `why` is set the
    // first time a stream turns out to have none, empty afterwards.
    media::Decoder* decoderFor(const format_stream* stream, std::string& why);
    // Every open decoder, for flushing after a seek and draining at the end.
    template <class Visit>
    void forEach(Visit visit) {
        for (auto& decoder : decoders_)
            if (decoder)
                visit(*decoder);
    }

private:
    std::array<std::unique_ptr<media::Decoder>, FORMAT_MAXSTREAM> decoders_;
    std::array<bool, FORMAT_MAXSTREAM> tried_ = {};
};

// Milliseconds of a reference time.
inline long long TicksToMs(tick_t ticks) { return (static_cast<long long>(ticks) * 1000 + TICKSPERSEC / 2) / TICKSPERSEC; }
