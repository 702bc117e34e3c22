/*
 * Decodes one video or sound stream with FFmpeg and hands out its frames as I420 pictures or
 * interleaved 16-bit sound. Packets go in through send(), and receive() is then called until it
 * returns null; each frame it returns is a view into buffers that the next receive() reuses. A
 * frame already in the right layout is passed on without a copy, others go through a scaler or
 * resampler kept from frame to frame. md5() sums the frame last received, so it has to run before
 * the next receive().
 */
#include "stream_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <vector>

#include "md5_batch.h"

namespace media {
namespace {

// libavcodec's words for an error number.
std::string AvError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The codec that plays a stream description: FourCC "FLV1" for video; for
// sound the format tags of MP3, the FLV ADPCM and PCM (16-bit little-endian,
// the device's byte order, unless the description says 8 bits).
AVCodecID CodecFor(const packetformat& format) {
    if (format.Type == PACKET_VIDEO)
        return format.Format.Video.FourCC == FOURCC('F', 'L', 'V', '1') ? AV_CODEC_ID_FLV1 : AV_CODEC_ID_NONE;
    if (format.Type != PACKET_AUDIO)
        return AV_CODEC_ID_NONE;
    switch (format.Format.Audio.Format) {
        case AUDIOFMT_MP3:
            return AV_CODEC_ID_MP3;
        case AUDIOFMT_ADPCM:
            return AV_CODEC_ID_ADPCM_SWF;
        case AUDIOFMT_PCM:
            return format.Format.Audio.Bits == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
        default:
            return AV_CODEC_ID_NONE;
    }
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

class AvDecoder final : public Decoder {
public:
    bool open(const packetformat& format, std::string& why) {
        AVCodecID id = CodecFor(format);
        const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
        if (!codec) {
            why = "no codec for this stream";
            return false;
        }
        context_.reset(avcodec_alloc_context3(codec));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!context_ || !frame_ || !packet_) {
            why = "out of memory";
            return false;
        }
        video_ = format.Type == PACKET_VIDEO;
        if (!video_) {
            const audio& a = format.Format.Audio;
            if (a.Channels < 1 || a.Channels > 8 || a.SampleRate <= 0) {
                why = "unusable sound description";
                return false;
            }
            // PCM packets carry no header, so the codec learns rate and channel count only from
            // here, before it is opened.
            context_->sample_rate = a.SampleRate;
            av_channel_layout_default(&context_->ch_layout, a.Channels);
            context_->bits_per_coded_sample = a.Bits;
        }
        // None of these codecs decodes on more than one thread, so FFmpeg's own
        // programs, which ask for a thread per core, run them on one as well.
        context_->thread_count = 1;
        context_->pkt_timebase = AVRational{1, TICKSPERSEC};
        int result = avcodec_open2(context_.get(), codec, nullptr);
        if (result < 0) {
            why = "cannot open the codec: " + AvError(result);
            return false;
        }
        name_ = codec->name;
        return true;
    }

    // For video the size is what the codec has found so far: open() sets none, so it reads 0x0
    // until a picture header has been decoded.
    std::string describe() const override {
        char text[96];
        if (video_)
            snprintf(text, sizeof text, "%s %dx%d", name_.c_str(), context_->width, context_->height);
        else
            snprintf(text, sizeof text, "%s %d Hz %d ch", name_.c_str(), context_->sample_rate,
                     context_->ch_layout.nb_channels);
        return text;
    }

    bool send(const uint8_t* data, int length, tick_t time, std::string& why) override {
        // The packet only borrows the bytes. It has no reference-counted buffer, so
        // avcodec_send_packet copies them and they need to last only for this call. Null data with
        // length 0 marks the end of the stream to FFmpeg, after which the codec only gives out
        // what it still holds.
        packet_->data = const_cast<uint8_t*>(data);
        packet_->size = length;
        packet_->pts = packet_->dts = time;
        int result = avcodec_send_packet(context_.get(), packet_.get());
        packet_->data = nullptr;
        packet_->size = 0;
        if (result < 0 && result != AVERROR(EAGAIN)) {
            why = AvError(result);
            return false;
        }
        return true;
    }

    // Loops so that a frame that cannot be converted is skipped and the next one tried; null comes
    // as soon as the codec yields no frame.
    const Frame* receive() override {
        for (;;) {
            int result = avcodec_receive_frame(context_.get(), frame_.get());
            if (result < 0)
                return nullptr;
            out_ = Frame{};
            out_.video = video_;
            // The codec's best guess at the time comes first, then the plain pts, and 0 when
            // neither is known.
            int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
            out_.time = static_cast<tick_t>(pts == AV_NOPTS_VALUE ? 0 : pts);
            if (video_ ? takePicture() : takeSound())
                return &out_;
        }
    }

    // The sum comes later, but the bytes are copied now, so the next receive() may overwrite the
    // frame. A frame that cannot be packed gives a ready future with an empty text, which no real
    // sum can be.
    std::future<std::string> md5() override {
        std::vector<uint8_t> packed = sums_->spare();
        if (!pack(packed)) {
            std::promise<std::string> none;
            none.set_value({});
            return none.get_future();
        }
        return sums_->add(std::move(packed));
    }

    // Also takes the codec out of the end-of-stream state, so that it accepts packets again, as
    // after a seek.
    void flush() override { avcodec_flush_buffers(context_.get()); }

private:
    // The frame last received as FFmpeg's raw output packs it: a picture's
    // planes one after the other without the codec's padding; sound as it
    // was handed out.
    bool pack(std::vector<uint8_t>& packed) const {
        if (!video_) {
            const Sound& s = out_.sound;
            auto bytes = reinterpret_cast<const uint8_t*>(s.samples);
            packed.assign(bytes, bytes + static_cast<size_t>(s.frames) * static_cast<size_t>(s.channels) * 2);
            return true;
        }
        // Works on the codec's own frame, not on out_.picture, so the sum is that of the format
        // decoded, before any conversion to I420.
        auto format = static_cast<AVPixelFormat>(frame_->format);
        int size = av_image_get_buffer_size(format, frame_->width, frame_->height, 1);
        if (size < 0)
            return false;
        packed.resize(static_cast<size_t>(size));
        return av_image_copy_to_buffer(packed.data(), size, frame_->data, frame_->linesize, format, frame_->width,
                                       frame_->height, 1) >= 0;
    }

    // The frame as I420, straight from the codec or converted.
    bool takePicture() {
        AVFrame* f = frame_.get();
        Picture& p = out_.picture;
        p.width = f->width;
        p.height = f->height;
        // YUVJ420P has the same planes and differs only in its full value range, so it passes as
        // it is.
        if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
            for (int i = 0; i < 3; ++i) {
                p.planes[i] = f->data[i];
                p.pitches[i] = f->linesize[i];
            }
            return true;
        }
        // sws_getCachedContext either returns the context it was given or frees it and makes a new
        // one, so the pointer is released first; otherwise reset() would free the old one again.
        scaler_.reset(sws_getCachedContext(scaler_.release(), f->width, f->height,
                                           static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler_)
            return false;
        // Odd sizes round up so that the last column and row keep their colour: 5x3 gives 3x2
        // chroma planes, 15 + 2 * 6 = 27 bytes, with the second plane at 15 and the third at 21.
        int chromaWidth = (f->width + 1) / 2, chromaHeight = (f->height + 1) / 2;
        converted_.resize(static_cast<size_t>(f->width * f->height + 2 * chromaWidth * chromaHeight));
        uint8_t* planes[3] = {converted_.data(), converted_.data() + f->width * f->height,
                              converted_.data() + f->width * f->height + chromaWidth * chromaHeight};
        int pitches[3] = {f->width, chromaWidth, chromaWidth};
        sws_scale(scaler_.get(), f->data, f->linesize, 0, f->height, planes, pitches);
        for (int i = 0; i < 3; ++i) {
            p.planes[i] = planes[i];
            p.pitches[i] = pitches[i];
        }
        return true;
    }

    // The frame as interleaved s16, as FFmpeg converts it for raw output.
    bool takeSound() {
        AVFrame* f = frame_.get();
        Sound& s = out_.sound;
        s.frames = f->nb_samples;
        s.channels = f->ch_layout.nb_channels;
        s.rate = f->sample_rate;
        if (s.channels < 1 || s.frames <= 0)
            return false;
        if (f->format == AV_SAMPLE_FMT_S16) {
            s.samples = reinterpret_cast<const int16_t*>(f->data[0]);
            return true;
        }
        if (!resampler_ || f->format != resampledFormat_) {
            SwrContext* swr = nullptr;
            // Rate and channel layout are the same on both sides, so only the sample type and the
            // interleaving change, and the frame count stays.
            if (swr_alloc_set_opts2(&swr, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate, &f->ch_layout,
                                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr) < 0) {
                swr_free(&swr);
                return false;
            }
            resampler_.reset(swr);
            resampledFormat_ = f->format;
        }
        samples_.resize(static_cast<size_t>(s.frames) * static_cast<size_t>(s.channels));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples_.data())};
        int got = swr_convert(resampler_.get(), out, s.frames, const_cast<const uint8_t**>(f->extended_data),
                              f->nb_samples);
        if (got <= 0)
            return false;
        s.frames = got;
        s.samples = samples_.data();
        return true;
    }

    std::unique_ptr<AVCodecContext, CodecContextFree> context_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<SwrContext, ResamplerFree> resampler_;
    std::unique_ptr<SwsContext, ScalerFree> scaler_;
    int resampledFormat_ = -1;
    bool video_ = false;
    std::string name_;
    Frame out_;
    std::vector<int16_t> samples_;
    std::vector<uint8_t> converted_;
    // Must be held by a shared_ptr, since add() calls shared_from_this(); the futures it returns
    // share it and stay readable after the decoder is gone.
    std::shared_ptr<Md5Batch> sums_ = std::make_shared<Md5Batch>();
};

}  // namespace

// Returns null with the reason in `why` when no codec fits the description or it does not open.
// The log level set here holds for the whole process, not only for this decoder.
std::unique_ptr<Decoder> OpenStreamDecoder(const packetformat& format, std::string& why) {
    // What a codec has to say about a packet comes back through send() and
    // goes to the player's log; its own messages would only litter stderr.
    av_log_set_level(AV_LOG_QUIET);
    auto decoder = std::make_unique<AvDecoder>();
    if (!decoder->open(format, why))
        return nullptr;
    return decoder;
}

}  // namespace media
