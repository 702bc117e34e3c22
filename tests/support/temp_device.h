// A throw-away device for one test: a fresh folder that OMBRIX_DEVICE names
// while the object lives, removed with everything in it afterwards. The
// device is offline: its host table starts with the line "offline", which
// every host table written through writeFile keeps, so that nothing a test
// runs looks up or reaches a host the table does not name.
#pragma once
#include <string>
#include <string_view>

namespace ombrix::test {

class TempDevice {
public:
    static constexpr std::string_view kHostTable = "\\Windows\\hosts";

    TempDevice();
    ~TempDevice();
    TempDevice(const TempDevice&) = delete;
    TempDevice& operator=(const TempDevice&) = delete;

    const std::string& root() const { return root_; }
    // Host path of a device path such as "\\My Documents\\video.m3u" (exact case).
    std::string hostPath(std::string_view devicePath) const;
    // Writes a file at a device path, creating its folders.
    void writeFile(std::string_view devicePath, std::string_view contents) const;
    // Contents of a file at a device path; empty when it does not exist.
    std::string readFile(std::string_view devicePath) const;
    bool exists(std::string_view devicePath) const;
    // Creates a folder at a device path with its parents.
    void makeDir(std::string_view devicePath) const;
    // Copies a host file (a built program, say) to a device path, executable.
    void install(const std::string& hostFile, std::string_view devicePath) const;

private:
    std::string root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Where the build tree and the source tree are.
std::string BuildDir();
std::string SourceDir();

}  // namespace ombrix::test
