// A tapped link through the helper's whole load: the classifier, then the
// resolver of its site with every server's answer taken from the bytes.
// The first byte picks the mode (bit 0: "Save video") and a link start (the
// rest of it: one per named site and per site table row, 0 for none); the
// link's remainder follows as a wide field, then the servers' answers. An
// address handed back to the browser or written to the playlist must begin
// with "http://" and hold no control character.
#include "fuzz_entries.h"

#include "browser/load_dispatch.h"
#include "sites/resolvers.h"
#include "sites/site_table.h"

#include <ce/winbase.h>
#include <ce/winerror.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ombrix::fuzz {

namespace {

// The beginnings of links of every kind the classifier knows.
std::vector<std::wstring> LinkStarts() {
    std::vector<std::wstring> starts = {
        L"http://www.youtube.com/watch?v=",       L"http://www.youtube.com/cthru?",
        L"http://video.google.com/videoplay?docid=", L"http://stage6.divx.com/user/video/",
        L"http://www.crunchyroll.com/showmedia?id=", L"http://www.tv-links.co.uk/video/",
    };
    for (size_t i = 0; i < SiteTableCount; ++i) {
        const SiteEntry& row = SiteTable[i];
        std::wstring start = std::wstring(L"http://www.") + (row.linkPattern[0] == L'/' ? row.hostPattern : L"") +
                             row.linkPattern;
        for (wchar_t& c : start) {
            if (c == L'#')
                c = L'1';
        }
        starts.push_back(start);
    }
    return starts;
}

bool HoldsControl(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

void RequireStreamAddress(const std::wstring& address) {
    Require(address.rfind(L"http://", 0) == 0, "a stream address begins with http://");
    Require(!HoldsControl(address), "a stream address holds no control character");
}

// The playlist's one address, checked against the playlist's fixed form.
void RequirePlaylist(const std::string& text) {
    static const std::string head = "#EXTM3U:-1,INSERT COMMENT HERE\n\n";
    static const std::string tail = "\n\n";
    Require(text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
                text.compare(text.size() - tail.size(), tail.size(), tail) == 0,
            "the playlist has its fixed form");
    const std::string address = text.substr(head.size(), text.size() - head.size() - tail.size());
    std::wstring bytes;
    for (unsigned char c : address)
        bytes += static_cast<wchar_t>(c);
    RequireStreamAddress(bytes);
}

struct Setup {
    std::vector<std::wstring> starts = LinkStarts();
    std::string playlist;

    Setup() {
        const std::string root = FuzzDeviceRoot();
        // Without a player the playlist goes here and the shell is asked to open it.
        std::filesystem::create_directories(root + "/My Documents");
        playlist = root + "/My Documents/video.m3u";
        // No player or other program may start, nor a process walk take its time.
        CeSeamFail("CreateProcessW", ERROR_FILE_NOT_FOUND, 0, -1);
        CeSeamFail("CreateToolhelp32Snapshot", ERROR_NOT_ENOUGH_MEMORY, 0, -1);
    }
};

}  // namespace

int ResolveEntry(const uint8_t* data, size_t size) {
    static const Setup setup;
    FuzzBytes bytes(data, size);
    const uint8_t choice = bytes.Byte();
    const bool save = choice & 1;
    const size_t start = (choice >> 1) % (setup.starts.size() + 1);
    const std::wstring link = (start ? setup.starts[start - 1] : L"") + bytes.WideField();
    WCHAR workingCopy[LinkCapacity];
    const SiteKind kind = ClassifyLink(link.c_str(), workingCopy);
    if (kind == KindNone)
        return 0;

    FuzzNetwork network(bytes);
    std::remove(setup.playlist.c_str());
    WCHAR result[ResultCapacity];
    result[0] = L'\0';
    LoadVideo(kind, workingCopy, save ? result : nullptr, save ? ChoiceSave : ChoicePlay);

    if (save && result[0] != L'\0')
        RequireStreamAddress(result);
    std::ifstream written(setup.playlist, std::ios::binary);
    if (written) {
        Require(!save, "\"Save video\" writes no playlist");
        RequirePlaylist(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()));
    }
    return 0;
}

}  // namespace ombrix::fuzz
