// Writes a seed of fuzz_resolve for every demo link that plays or saves: the
// link and the answers of the site simulator's pages, recorded while the
// helper loads it, so that the fuzzer starts from a whole load of every site.
//   fuzz_resolve_seeds FOLDER
#include "fuzz_entries.h"

#include "browser/load_dispatch.h"
#include "demo_links.h"
#include "site_pages.h"
#include "sites/resolvers.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A field as FuzzBytes::Field reads it back.
std::string Field(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == 0 || c == 1)
            out += '\x01';
        out += c;
    }
    return out + '\0';
}

struct Recorder {
    ombrix::sim::Routes routes;
    std::string seed;
    std::string head;
    std::string body;

    static void Answer(void* context, const char* server, WORD, const char* path, CeSeamHttpAnswer* answer) {
        auto* self = static_cast<Recorder*>(context);
        const ombrix::sim::Reply reply = self->routes.answer(server, path);
        self->head = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\nContent-Type: " + reply.contentType +
                     "\r\n" + (reply.location.empty() ? "" : "Location: " + reply.location + "\r\n") + "\r\n";
        // Streams are left out: the load never reads them, and seeds stay small.
        self->body = reply.contentType.rfind("text/", 0) == 0 ? reply.body : "";
        self->seed += '\0' + Field(self->head) + Field(self->body);
        *answer = CeSeamHttpAnswer{self->head.data(), static_cast<DWORD>(self->head.size()),
                                   self->body.data(), static_cast<DWORD>(self->body.size()),
                                   nullptr,           0,
                                   0,                 FALSE};
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_resolve_seeds FOLDER\n");
        return 2;
    }
    ombrix::fuzz::FuzzDeviceRoot();
    Recorder recorder;
    for (ombrix::sim::AddPages add : ombrix::sim::RegisteredPages())
        add(recorder.routes);
    CeSeamSetHttpAnswerer(Recorder::Answer, &recorder);
    int written = 0;
    for (const ombrix::demo::DemoLink& demo : ombrix::demo::DemoLinks()) {
        const bool save = demo.action == ombrix::demo::DemoAction::Save;
        if (!save && demo.action != ombrix::demo::DemoAction::Play)
            continue;
        const std::wstring link(demo.link.begin(), demo.link.end());
        WCHAR workingCopy[LinkCapacity];
        const SiteKind kind = ClassifyLink(link.c_str(), workingCopy);
        // The first byte: the mode, and no link start (the whole link follows).
        recorder.seed = std::string(1, save ? '\x01' : '\x00') + Field(std::string(demo.link));
        WCHAR result[ResultCapacity] = {};
        LoadVideo(kind, workingCopy, save ? result : nullptr, save ? ChoiceSave : ChoicePlay);
        std::string name(demo.site);
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        std::ofstream(std::string(argv[1]) + "/demo_" + name + ".bin", std::ios::binary) << recorder.seed;
        ++written;
    }
    CeSeamSetHttpAnswerer(nullptr, nullptr);
    std::printf("%d seeds\n", written);
    return 0;
}
