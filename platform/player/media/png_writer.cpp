/*
 * Encodes one YUV 4:2:0 picture as a PNG and writes it to a file. The picture is converted to RGB
 * at its own size, the encoder turns that frame into one packet, and the packet's bytes are the
 * whole file. Each failed stage leaves its reason in `why`, and all paths after the allocations
 * meet at one clean-up.
 */
#include "png_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdio>

namespace media {

// Converts the picture to RGB and has the PNG encoder pack it into one packet.
bool WritePicturePng(const Picture& picture, const std::string& path, std::string& why) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec || picture.width <= 0 || picture.height <= 0) {
        why = codec ? "no picture" : "no PNG encoder";
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* rgb = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, picture.width,
                                        picture.height, AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                        nullptr, nullptr);
    bool written = false;
    if (context && rgb && packet && scaler) {
        context->width = picture.width;
        context->height = picture.height;
        context->pix_fmt = AV_PIX_FMT_RGB24;
        // A video encoder does not open without a time base; for a single still the value itself
        // has no effect.
        context->time_base = AVRational{1, 25};
        rgb->format = AV_PIX_FMT_RGB24;
        rgb->width = picture.width;
        rgb->height = picture.height;
        if (avcodec_open2(context, codec, nullptr) >= 0 && av_frame_get_buffer(rgb, 0) >= 0) {
            sws_scale(scaler, picture.planes, picture.pitches, 0, picture.height, rgb->data, rgb->linesize);
            if (avcodec_send_frame(context, rgb) >= 0 && avcodec_receive_packet(context, packet) >= 0) {
                FILE* file = fopen(path.c_str(), "wb");
                if (file) {
                    written = fwrite(packet->data, 1, static_cast<size_t>(packet->size), file) ==
                              static_cast<size_t>(packet->size);
                    // Closing flushes the buffered bytes and can fail too; it comes first in the
                    // test so that the file is closed even after a short write.
                    written = fclose(file) == 0 && written;
                }
                if (!written)
                    why = "cannot write " + path;
            } else {
                why = "the PNG encoder failed";
            }
        } else {
            why = "cannot open the PNG encoder";
        }
    } else {
        why = "out of memory";
    }
    // These accept null, so a partly failed allocation needs no branch of its own.
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&rgb);
    avcodec_free_context(&context);
    return written;
}

}  // namespace media
