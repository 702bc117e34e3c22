// FLV streams over HTTP from a loopback server: the content type selects
// the class, the stream is never sized or indexed (not even when the server
// gives its length), and seeking still lands.
#include <gtest/gtest.h>

#include <thread>

#include "flv_builder.h"
#include "flv_format.h"
#include "loopback_http.h"
#include "temp_device.h"

using ombrix::test::FlvBuilder;
using ombrix::test::TempDevice;

namespace {

// A loopback server that the device's host table calls "clips.test".
class ClipServer {
public:
    // Unless `sized`, the body goes out in chunks without a length, as a live stream would.
    ClipServer(const TempDevice& device, std::string clip, bool sized) : clip_(std::move(clip)) {
        server_.Get("/get_video", [this, sized](const loopback::Request&, loopback::Response& res) {
            if (sized) {
                res.set_content(clip_, "video/x-flv");
                return;
            }
            res.set_chunked_content_provider("video/x-flv", [this](size_t offset, loopback::DataSink& sink) {
                size_t n = std::min<size_t>(7000, clip_.size() - offset);
                sink.write(clip_.data() + offset, n);
                if (offset + n == clip_.size())
                    sink.done();
                return true;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        device.writeFile("\\Windows\\hosts", "127.0.0.1:" + std::to_string(port_) + " clips.test\n");
    }
    ~ClipServer() {
        server_.stop();
        thread_.join();
    }

private:
    std::string clip_;
    loopback::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Plays a stream through, then seeks back and forth in it.
void PlayAndSeek(bool sized) {
    TempDevice device;
    FlvBuilder file;
    std::vector<filepos_t> keys;
    for (int i = 0; i < 400; ++i) {
        size_t at = file.Video(i * 40, i % 10 == 0, 900);
        if (i % 10 == 0)
            keys.push_back(static_cast<filepos_t>(at));
        file.Audio(i * 40, 0x2F, 300);
    }
    ClipServer server(device, file.Finish(), sized);
    ASSERT_EQ(DLLRegister(CONTEXT_VERSION), ERR_NONE);

    stream_input* missing = nullptr;
    EXPECT_EQ(Input_Open(L"http://clips.test/nothing", &missing), ERR_FILE_NOT_FOUND);

    stream_input* input = nullptr;
    ASSERT_EQ(Input_Open(L"http://clips.test/get_video?video_id=abc", &input), ERR_NONE);
    EXPECT_STREQ(Input_ContentType(input), "video/x-flv");
    EXPECT_EQ(Format_FindClass(L"http://clips.test/get_video?video_id=abc", Input_ContentType(input)), FLV_CLASS);
    format_base* format = nullptr;
    ASSERT_EQ(Format_Open(FLV_CLASS, input, nullptr, nullptr, &format), ERR_NONE);
    EXPECT_EQ(Reader_InputClass(&format->Reader), INPUT_HTTP);
    EXPECT_EQ(format->FileSize, 0);

    int packets = 0;
    format_packet packet;
    int result;
    while ((result = Format_Read(format, &packet)) == ERR_NONE) {
        ++packets;
        Ref_Release(&packet.Data);
    }
    EXPECT_EQ(result, ERR_END_OF_FILE);
    EXPECT_EQ(packets, 800);
    auto* flv = reinterpret_cast<FlvFormat*>(format);
    EXPECT_EQ(flv->keyCount, 0);

    // Backward from the end: scanned from the first tag, the stream asked for again.
    EXPECT_EQ(Format_SeekPos(format, keys[20] + 1), ERR_NONE);
    EXPECT_EQ(Reader_FilePos(&format->Reader), keys[20]);
    ASSERT_EQ(Format_Read(format, &packet), ERR_NONE);
    EXPECT_EQ(packet.Key, 1);
    EXPECT_EQ(packet.RefTime, ScaleDiv(200 * 40, 16384, 1000));
    Ref_Release(&packet.Data);
    // Forward from there: scanned from where the reader stands.
    EXPECT_EQ(Format_SeekPos(format, keys[30] + 1), ERR_NONE);
    EXPECT_EQ(Reader_FilePos(&format->Reader), keys[30]);
    EXPECT_EQ(flv->keyCount, 0);
    // Only a sized stream could have been measured from its end: the plug-in never asked.
    EXPECT_EQ(Reader_Seek(&format->Reader, 0, SEEK_END), sized ? ERR_NONE : ERR_NOT_SUPPORTED);
    Format_Close(format);
}

}  // namespace

TEST(FlvHttp, StreamsPlayAndSeekWithoutIndex) {
    for (bool sized : {false, true}) {
        SCOPED_TRACE(sized ? "sized" : "chunked");
        PlayAndSeek(sized);
    }
}
