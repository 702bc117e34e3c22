/*
 * Passes packets between two threads under one lock: put() blocks for room, take() does not wait
 * for a packet. flush() raises the serial, so a put() or finish() that carries an older one
 * changes nothing. abort() releases a blocked put() and makes later ones fail.
 */
#include "packet_queue.h"

bool PacketQueue::put(QueuedPacket&& packet, int serial) {
    std::unique_lock hold(lock_);
    // An empty queue takes a packet of any size; otherwise one larger than maxBytes_ would wait
    // for ever.
    room_.wait(hold, [&] {
        return aborted_ || serial != serial_ || packets_.empty() ||
               (bytes_ < maxBytes_ && packets_.size() < maxPackets_);
    });
    if (aborted_ || serial != serial_)
        return false;
    bytes_ += static_cast<size_t>(packet.packet().Data.Length);
    packets_.push_back(std::move(packet));
    return true;
}

void PacketQueue::finish(const PlayEnd& end, int serial) {
    std::lock_guard hold(lock_);
    if (serial == serial_)
        end_ = end;
}

std::optional<QueuedPacket> PacketQueue::take() {
    std::lock_guard hold(lock_);
    if (packets_.empty())
        return std::nullopt;
    QueuedPacket packet = std::move(packets_.front());
    packets_.pop_front();
    bytes_ -= static_cast<size_t>(packet.packet().Data.Length);
    room_.notify_all();
    return packet;
}

std::optional<PlayEnd> PacketQueue::ended() const {
    std::lock_guard hold(lock_);
    return packets_.empty() ? end_ : std::nullopt;
}

bool PacketQueue::empty() const {
    std::lock_guard hold(lock_);
    return packets_.empty();
}

int PacketQueue::flush() {
    // Declared before the lock and so destroyed after it: the packets' data is released once the
    // lock is free.
    std::deque<QueuedPacket> dropped;
    std::lock_guard hold(lock_);
    dropped.swap(packets_);
    bytes_ = 0;
    end_.reset();
    ++serial_;
    room_.notify_all();
    return serial_;
}

int PacketQueue::serial() const {
    std::lock_guard hold(lock_);
    return serial_;
}

void PacketQueue::abort() {
    std::lock_guard hold(lock_);
    aborted_ = true;
    room_.notify_all();
}
