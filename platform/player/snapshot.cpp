/*
 * Reads packets in order, decodes only the video ones and keeps replacing one kept picture until a
 * frame stamped after the target turns up. Whatever is kept by then is written as a PNG once the
 * format is closed.
 */
#include "snapshot.h"

#include <cmath>
#include <cstdio>
#include "format_session.h"
#include "kept_picture.h"
#include "media_loader.h"
#include "stream_codecs.h"

int WriteSnapshot(double seconds, const std::string& pngPath, const std::string& address) {
    format_base* format = nullptr;
    std::string why;
    int result = OpenFormat(address, nullptr, nullptr, &format, why);
    if (result != ERR_NONE) {
        fprintf(stderr, "player.exe: cannot open %s: %s: %s\n", address.c_str(), why.c_str(), ResultWords(result));
        return 1;
    }
    // Compared in the stream's own unit, whole milliseconds: a picture
    // stamped at exactly the time asked for is the one shown then.
    const long long target = std::llround(seconds * 1000);
    StreamCodecs codecs;
    KeptPicture kept;
    bool have = false, past = false;
    format_packet packet;
    while (!past && Format_Read(format, &packet) == ERR_NONE) {
        media::Decoder* decoder = nullptr;
        if (packet.Stream->Format.Type == PACKET_VIDEO)
            decoder = codecs.decoderFor(packet.Stream, why);
        // A packet the decoder refuses is passed over and reading goes on; its reason stays in
        // `why` for the message below.
        if (decoder && decoder->send(packet.Data.Data, packet.Data.Length, packet.RefTime, why)) {
            while (const media::Frame* frame = decoder->receive()) {
                // Without `have`, a stream whose first picture comes after the target would yield
                // none; that first picture is kept instead.
                if (have && TicksToMs(frame->time) > target) {
                    past = true;
                    break;
                }
                kept.keep(frame->picture);
                have = true;
            }
        }
        Ref_Release(&packet.Data);
    }
    Format_Close(format);
    if (!have) {
        fprintf(stderr, "player.exe: %s: no picture decoded%s%s\n", address.c_str(), why.empty() ? "" : ": ",
                why.c_str());
        return 1;
    }
    media::Module* module = LoadMediaModule(why);
    if (!module || !module->writePng(kept.picture, pngPath, why)) {
        fprintf(stderr, "player.exe: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
