// The demo's video clips: one per stream host, made with ffmpeg when the
// demo server starts, so that each tap plays a real video that says which
// service it came from (its name drawn into the picture, and a tone).
#pragma once
#include <map>
#include <string>
#include <vector>

namespace ombrix::demo {

class DemoClips {
public:
    // Makes a clip for every host with ffmpeg; false (and why) when one
    // could not be made.
    bool make(const std::vector<std::string>& hosts, std::string& why);
    // The clip of `host`; empty when there is none.
    const std::string& clipFor(const std::string& host) const;
    size_t size() const { return clips_.size(); }

private:
    std::map<std::string, std::string> clips_;
};

// The name a clip shows for a host: its service's word ("k.youku.com" -> "youku").
std::string ServiceName(const std::string& host);

}  // namespace ombrix::demo
