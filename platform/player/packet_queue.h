// The packets read ahead of playing: filled by the reader thread, emptied
// by the play loop. Bounded in bytes and packets, so that a fast input
// waits for the player instead of filling memory. A flush (at a seek)
// starts a new serial; packets read for the old one are dropped.
#pragma once
#include <ce/player/common.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "end_reason.h"

// One packet and the reference to its data, given back with it.
class QueuedPacket {
public:
    QueuedPacket() = default;
    QueuedPacket(const format_packet& packet, double time) : packet_(packet), time_(time) {}
    ~QueuedPacket() { Ref_Release(&packet_.Data); }
    QueuedPacket(QueuedPacket&& other) noexcept : packet_(other.packet_), time_(other.time_) {
        other.packet_.Data = format_ref{};
    }
    QueuedPacket& operator=(QueuedPacket&& other) noexcept {
        if (this != &other) {
            Ref_Release(&packet_.Data);
            packet_ = other.packet_;
            time_ = other.time_;
            other.packet_.Data = format_ref{};
        }
        return *this;
    }
    QueuedPacket(const QueuedPacket&) = delete;
    QueuedPacket& operator=(const QueuedPacket&) = delete;

    const format_packet& packet() const { return packet_; }
    bool video() const { return packet_.Stream && packet_.Stream->Format.Type == PACKET_VIDEO; }
    // Seconds on the play's time line (the stream's time, mended).
    double time() const { return time_; }

private:
    format_packet packet_{};
    double time_ = 0;
};

class PacketQueue {
public:
    PacketQueue(size_t maxBytes, size_t maxPackets) : maxBytes_(maxBytes), maxPackets_(maxPackets) {}

    // Adds a packet read for `serial`, waiting while the queue is full;
    // false (the packet dropped) once the queue was flushed or aborted.
    bool put(QueuedPacket&& packet, int serial);
    // After the last packet of `serial`: how the reading ended.
    void finish(const PlayEnd& end, int serial);
    // The next packet, without waiting.
    std::optional<QueuedPacket> take();
    // The end, once every packet before it was taken.
    std::optional<PlayEnd> ended() const;
    bool empty() const;
    // Drops every packet and the end; answers the new serial.
    int flush();
    int serial() const;
    // Wakes a waiting reader for good.
    void abort();

private:
    mutable std::mutex lock_;
    std::condition_variable room_;
    std::deque<QueuedPacket> packets_;
    std::optional<PlayEnd> end_;
    size_t bytes_ = 0;
    const size_t maxBytes_;
    const size_t maxPackets_;
    int serial_ = 0;
    bool aborted_ = false;
};
