// A download on its way into place: written to "NAME.part" beside its
// final name and moved over that name only once it is complete, so that an
// earlier file of the name stays as it was until then. Dropped (the .part
// removed) unless committed.
#pragma once
#include <string>
#include <string_view>

class PartFile {
public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the .part of `hostPath` (and its folder); false with *why set.
    bool Open(const std::string& hostPath, std::string* why);
    bool Write(std::string_view bytes, std::string* why);
    // Writes out, closes and moves the .part over the final name.
    bool Commit(std::string* why);

private:
    // Closes and removes the .part.
    void Drop();

    std::string hostPath_;
    std::string partPath_;
    int fd_ = -1;
};
