/*
 * Opens a stream's decoder at the first request and hands the same one back afterwards.
 */
#include "stream_codecs.h"

#include "media_loader.h"

media::Decoder* StreamCodecs::decoderFor(const format_stream* stream, std::string& why) {
    if (!stream || stream->No < 0 || stream->No >= FORMAT_MAXSTREAM || !stream->Prepared)
        return nullptr;
    size_t no = static_cast<size_t>(stream->No);
    // A failed open counts as tried, so later packets get null without another attempt.
    if (tried_[no])
        return decoders_[no].get();
    tried_[no] = true;
    media::Module* module = LoadMediaModule(why);
    if (module)
        decoders_[no] = module->openDecoder(stream->Format, why);
    return decoders_[no].get();
}
