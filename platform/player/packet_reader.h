// Reading off the play loop: a thread of the player opens the address and
// reads its packets into a bounded queue, so that a stream that stalls
// leaves the keys, the window and the close request answering. It mends
// time stamps that jump, keeps an index of the keyframes it met, and seeks
// by time to the keyframe at or before the target.
#pragma once
#include <ce/player/common.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "packet_queue.h"
#include "player_log.h"
#include "time_stamp_mender.h"

class PacketReader {
public:
    PacketReader(PlayerLog& log, PacketQueue& queue) : log_(log), queue_(queue), jumps_(log, 1) {}
    ~PacketReader() { stop(); }
    PacketReader(const PacketReader&) = delete;
    PacketReader& operator=(const PacketReader&) = delete;

    // Opens `address` and reads it on a thread of its own. A failure to
    // open is logged and ends the queue with a Failed end.
    void start(const std::string& address);
    // True once the address opened.
    bool opened() const { return opened_; }
    // Moves reading to the keyframe at or before `target` seconds; the
    // queue is flushed at once and filled from there.
    void seek(double from, double target);
    // True while a read has waited for its data longer than a moment.
    bool waiting() const;
    // Bytes per second of the stream as read so far, and its length in
    // bytes (0 while unknown), for the position shown.
    double byteRate() const { return byteRate_; }
    filepos_t fileSize() const { return fileSize_; }
    // Ends reading at once, also in the middle of a read or an open, and
    // waits for the thread.
    void stop();

    // What was read, for the end report (read once stopped).
    long packets(bool video) const { return packets_[video ? 0 : 1]; }
    long long bytes() const { return bytes_; }

private:
    struct Seek {
        double from = 0;
        double target = 0;
    };
    struct Read {
        int result = ERR_NONE;
        std::optional<QueuedPacket> packet;
    };

    void run(std::string address);
    // One packet from the format, its time mended and its keyframe indexed.
    Read readOne();
    void finish(int result, int serial);
    void seekTo(const Seek& request);
    std::optional<Seek> takeSeek();
    bool hasVideo() const;
    bool stopping() const { return stop_.load(); }

    PlayerLog& log_;
    PacketQueue& queue_;
    std::thread thread_;
    format_base* format_ = nullptr;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::atomic<long long> readingSince_{0};  // steady nanoseconds of the read under way, 0 when none
    std::atomic<double> byteRate_{0};
    std::atomic<filepos_t> fileSize_{0};

    std::mutex seekLock_;
    std::condition_variable wake_;
    std::optional<Seek> seek_;

    TimeStampMender mender_;
    RepeatedLines jumps_;
    std::map<double, filepos_t> keyframes_;  // time -> the position just after the keyframe's tag
    double lastTime_ = 0;                     // of the last packet read
    filepos_t lastPos_ = 0;
    long packets_[2] = {0, 0};
    long long bytes_ = 0;
};
