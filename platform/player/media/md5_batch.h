// MD5 sums of the mostly equal-sized messages of one stream (its decoded
// pictures, or its sound frames) taken a batch at a time, side by side: a message's sum comes through a
// future, and the batch it waits in is hashed once it is full or once one
// of its sums is asked for. For use by one thread.
#pragma once
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace media {

class Md5Batch : public std::enable_shared_from_this<Md5Batch> {
public:
    // A buffer for the next message, reused from messages already hashed.
    std::vector<uint8_t> spare();
    // The sum of `message`, to come.
    std::future<std::string> add(std::vector<uint8_t> message);

private:
    struct Waiting {
        std::vector<uint8_t> message;
        std::string sum;
    };

    void hash();

    std::vector<std::shared_ptr<Waiting>> waiting_;
    std::vector<std::vector<uint8_t>> spare_;
};

}  // namespace media
