// The module's entry: one Module object that hands out decoders and screens.
#include "media_api.h"
#include "png_writer.h"
#include "sdl_screen.h"
#include "stream_decoder.h"

namespace {

// Holds no state: each call goes straight to the function that does the work, and `why` is passed
// along to it.
class MediaModule final : public media::Module {
public:
    std::unique_ptr<media::Decoder> openDecoder(const packetformat& format, std::string& why) override {
        return media::OpenStreamDecoder(format, why);
    }
    std::unique_ptr<media::Screen> openScreen(int width, int height, const media::Beside& beside,
                                              std::string& why) override {
        return media::OpenSdlScreen(width, height, beside, why);
    }
    bool writePng(const media::Picture& picture, const std::string& path, std::string& why) override {
        return media::WritePicturePng(picture, path, why);
    }
};

}  // namespace

// C linkage keeps the name unmangled and default visibility keeps it exported, so it can be looked
// up by name in a shared library.
extern "C" __attribute__((visibility("default"))) media::Module* OmbrixMediaModule() {
    // Built on the first call; the module keeps ownership, so callers must not delete it.
    static MediaModule module;
    return &module;
}
