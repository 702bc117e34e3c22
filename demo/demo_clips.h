// The demo's video clips: one per stream host, made with ffmpeg while the
// demo server starts, so that each tap plays a real video that says which
// service it came from (its name drawn into the picture, and a tone).
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::demo {

class DemoClips {
public:
    DemoClips() = default;
    // Stops ffmpeg if it is still at work.
    ~DemoClips();
    DemoClips(const DemoClips&) = delete;
    DemoClips& operator=(const DemoClips&) = delete;

    // Starts making a clip for every host with ffmpeg, beside the server's
    // start-up; a clip that cannot be made is said on standard error.
    void start(const std::vector<std::string>& hosts);
    // The clip of `host`, once the clips are made (made now for a host not
    // named at the start); empty when there is none.
    std::string clipFor(const std::string& host);

private:
    std::map<std::string, std::string> make(const std::vector<std::string>& hosts, std::string& why);
    bool run(const std::vector<std::string>& argv);

    std::mutex lock_;
    std::condition_variable ready_;
    bool done_ = false;
    bool stopping_ = false;
    std::set<pid_t> children_;  // ffmpeg processes at work
    std::map<std::string, std::string> clips_;
    std::thread worker_;
};

// The name a clip shows for a host: its service's word ("k.youku.com" -> "youku").
std::string ServiceName(const std::string& host);

}  // namespace ombrix::demo
