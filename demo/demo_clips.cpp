#include "demo_clips.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

extern char** environ;

namespace ombrix::demo {
namespace {

constexpr const char* kFfmpeg = "ffmpeg";
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kSeconds = 3;

// Text for drawtext: its own special characters escaped.
std::string DrawText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == '\\' || c == '\'' || c == '%')
            out += '\\';
        out += c;
    }
    return out;
}

// The size of the service's name in the picture: large, but never wider than the picture.
int NameSize(const std::string& name) {
    return static_cast<int>(std::min<size_t>(44, 500 / std::max<size_t>(1, name.size())));
}

// The inputs of the clip of `host`: a colour of its own, its service's name
// and host drawn in, a bar that moves and a counter of the frame and its
// time, so that every picture differs and a window or a snapshot shows
// where the playback is, and a tone of its own.
std::vector<std::string> ClipInputs(const std::string& host) {
    size_t hash = std::hash<std::string>{}(host);
    char colour[16];
    snprintf(colour, sizeof colour, "0x%02x%02x%02x", static_cast<unsigned>(40 + hash % 120),
             static_cast<unsigned>(40 + (hash >> 8) % 120), static_cast<unsigned>(40 + (hash >> 16) % 120));
    // The bar is a picture of its own laid over the background, 80 pixels a
    // second to the right: an overlay's position follows the frame number.
    std::string video = "color=c=" + std::string(colour) + ":s=320x240:r=15:d=" + std::to_string(kSeconds) +
                        "[background];color=c=white:s=40x20:r=15[bar];"
                        "[background][bar]overlay=x='mod(n*80/15,320)':y=200:shortest=1";
    if (access(kFont, R_OK) == 0) {
        video += ",drawtext=fontfile=" + std::string(kFont) + ":text='" + DrawText(ServiceName(host)) +
                 "':fontsize=" + std::to_string(NameSize(ServiceName(host))) +
                 ":fontcolor=white:borderw=2:x=(w-text_w)/2:y=70";
        video += ",drawtext=fontfile=" + std::string(kFont) + ":text='" + DrawText(host) +
                 "':fontsize=16:fontcolor=white:x=(w-text_w)/2:y=140";
        video += ",drawtext=fontfile=" + std::string(kFont) +
                 ":text='frame %{eif\\:n+1\\:d}   %{pts\\:hms}':fontsize=14:fontcolor=white:x=8:y=8";
    }
    std::string tone = "sine=frequency=" + std::to_string(300 + hash % 600) +
                       ":sample_rate=22050:duration=" + std::to_string(kSeconds);
    return {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone};
}

// The output of the command's clip number `i`: its inputs 2i and 2i+1 as FLV1 and MP3.
std::vector<std::string> ClipOutput(size_t i, const std::string& path) {
    return {"-map", std::to_string(2 * i) + ":v", "-map", std::to_string(2 * i + 1) + ":a", "-c:v", "flv1",
            "-q:v", "3", "-g", "15", "-c:a", "libmp3lame", "-ar", "22050", "-ac", "1", "-b:a", "48k", "-f", "flv",
            path};
}

}  // namespace

std::string ServiceName(const std::string& host) {
    size_t last = host.rfind('.');
    if (last == std::string::npos || last == 0)
        return host;
    size_t before = host.rfind('.', last - 1);
    return host.substr(before == std::string::npos ? 0 : before + 1, last - (before == std::string::npos ? 0 : before + 1));
}

DemoClips::~DemoClips() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        for (pid_t child : children_)
            kill(child, SIGKILL);
    }
    if (worker_.joinable())
        worker_.join();
}

void DemoClips::start(const std::vector<std::string>& hosts) {
    worker_ = std::thread([this, hosts] {
        std::string why;
        std::map<std::string, std::string> made = make(hosts, why);
        if (!why.empty())
            fprintf(stderr, "ombrix-demo-server: %s; it serves a built-in clip of no picture\n", why.c_str());
        std::lock_guard guard(lock_);
        clips_ = std::move(made);
        done_ = true;
        ready_.notify_all();
    });
}

std::map<std::string, std::string> DemoClips::make(const std::vector<std::string>& hosts, std::string& why) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> clips;
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "ombrix-demo-clips-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why = "cannot make a folder for the clips: " + std::string(strerror(errno));
        return clips;
    }
    fs::path folder = pattern;
    // A few ffmpeg at once, each making a share of the clips: the start-up of
    // one ffmpeg is dear, but one ffmpeg encodes its clips one after another
    // on one core, which would keep the first page waiting for its clip.
    const size_t groups = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u), hosts.size());
    std::vector<std::thread> runs;
    std::vector<char> ran(groups, 0);
    for (size_t g = 0; g < groups; ++g) {
        std::vector<std::string> command = {kFfmpeg, "-v", "error", "-nostdin", "-y"};
        std::vector<size_t> mine;
        for (size_t i = g; i < hosts.size(); i += groups) {
            std::vector<std::string> inputs = ClipInputs(hosts[i]);
            command.insert(command.end(), inputs.begin(), inputs.end());
            mine.push_back(i);
        }
        for (size_t k = 0; k < mine.size(); ++k) {
            std::vector<std::string> output = ClipOutput(k, (folder / (std::to_string(mine[k]) + ".flv")).string());
            command.insert(command.end(), output.begin(), output.end());
        }
        runs.emplace_back([this, command, &ran, g] { ran[g] = run(command); });
    }
    for (std::thread& t : runs) t.join();
    for (size_t i = 0; i < hosts.size(); ++i) {
        std::ifstream in(folder / (std::to_string(i) + ".flv"), std::ios::binary);
        std::string clip(std::istreambuf_iterator<char>(in), {});
        if (!ran[i % groups] || clip.empty())
            why = "ffmpeg could not make the clip of " + hosts[i];
        else
            clips[hosts[i]] = std::move(clip);
    }
    fs::remove_all(folder, ec);
    return clips;
}

// Runs ffmpeg and waits for it; true when it exited 0. The destructor may kill it.
bool DemoClips::run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    {
        std::lock_guard guard(lock_);
        if (stopping_ || posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
            return false;
        children_.insert(pid);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard guard(lock_);
    children_.erase(pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string DemoClips::clipFor(const std::string& host) {
    {
        std::unique_lock guard(lock_);
        ready_.wait_for(guard, std::chrono::seconds(120), [this] { return done_; });
        auto found = clips_.find(host);
        if (found != clips_.end() || stopping_)
            return found == clips_.end() ? std::string() : found->second;
    }
    // A page family may serve its stream from a host of its pages: its clip is made when first asked for.
    std::string why;
    std::map<std::string, std::string> made = make({host}, why);
    if (!why.empty())
        fprintf(stderr, "ombrix-demo-server: %s; it serves a built-in clip of no picture\n", why.c_str());
    std::lock_guard guard(lock_);
    clips_.insert(made.begin(), made.end());
    auto found = clips_.find(host);
    return found == clips_.end() ? std::string() : found->second;
}

}  // namespace ombrix::demo
