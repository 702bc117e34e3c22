/*
 * Queues messages of one length until a full batch, a message of another length or the first read
 * of a pending sum has them all hashed together, after which up to one batch's worth of their
 * buffers is kept for reuse.
 */
#include "md5_batch.h"

#include "md5_lanes.h"

namespace media {

std::vector<uint8_t> Md5Batch::spare() {
    if (spare_.empty())
        return {};
    std::vector<uint8_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

std::future<std::string> Md5Batch::add(std::vector<uint8_t> message) {
    // Lanes run in step, so a batch holds messages of one length only.
    if (!waiting_.empty() && waiting_.front()->message.size() != message.size())
        hash();
    auto entry = std::make_shared<Waiting>();
    entry->message = std::move(message);
    waiting_.push_back(entry);
    if (waiting_.size() == kMd5Lanes)
        hash();
    // Deferred, so the body runs inside get() on the reader's thread; an MD5 text is never empty,
    // so an empty sum means still waiting, and `self` keeps the batch alive until then.
    return std::async(std::launch::deferred, [self = shared_from_this(), entry] {
        if (entry->sum.empty())
            self->hash();
        return entry->sum;
    });
}

void Md5Batch::hash() {
    const uint8_t* messages[kMd5Lanes];
    std::string sums[kMd5Lanes];
    size_t count = waiting_.size();
    for (size_t i = 0; i < count; ++i)
        messages[i] = waiting_[i]->message.data();
    Md5Lanes(messages, count, count ? waiting_.front()->message.size() : 0, sums);
    for (size_t i = 0; i < count; ++i) {
        waiting_[i]->sum = std::move(sums[i]);
        if (spare_.size() < kMd5Lanes)
            spare_.push_back(std::move(waiting_[i]->message));
    }
    waiting_.clear();
}

}  // namespace media
