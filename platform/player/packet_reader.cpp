/*
 * Runs one thread that opens the address, then loops between serving a seek, reading a packet into
 * the queue and sleeping once the stream has ended. That thread alone uses the format, the mender
 * and the keyframe index while it runs. Other threads reach it through atomics, the pending seek
 * under seekLock_ and the queue's serial, which marks packets read before a flush as stale. The
 * packet and byte counts are plain fields, so they may be read only after stop() has joined the
 * thread.
 */
#include "packet_reader.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "format_session.h"

namespace {

// A read that has waited this long shows as waiting for data.
constexpr double kStall = 0.5;
// A seek whose target lies further than this past the last keyframe known
// jumps by the byte rate instead of reading all the way.
constexpr double kScanLimit = 5.0;
// Keyframes indexed at most (hours of a stream with one a second).
constexpr size_t kMaxKeyframes = 100000;

long long SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long Ms(double seconds) { return std::llround(seconds * 1000); }

void LogStream(void* context, format_base*, format_stream* stream) {
    static_cast<PlayerLog*>(context)->write("play: " + DescribeStream(stream));
}

}  // namespace

void PacketReader::start(const std::string& address) {
    thread_ = std::thread([this, address] { run(address); });
}

void PacketReader::seek(double from, double target) {
    {
        std::lock_guard hold(seekLock_);
        // A newer request replaces one the thread has not taken yet, so only the latest is served.
        seek_ = Seek{from, std::max(0.0, target)};
    }
    queue_.flush();
    wake_.notify_all();
}

bool PacketReader::waiting() const {
    // One copy serves both the zero test and the subtraction, as the reader may reset the value in
    // between.
    long long since = readingSince_;
    return since != 0 && static_cast<double>(SteadyNanos() - since) / 1e9 > kStall;
}

// The process reads one address in its life: the interrupt closes every
// input for good, and the thread returns from the read it was in.
void PacketReader::stop() {
    if (!thread_.joinable())
        return;
    // Set before the interrupt, so that the read it breaks off is reported as Closed and not as a
    // failure.
    stop_ = true;
    Input_InterruptAll();
    queue_.abort();
    {
        // Taking the lock for a moment closes a gap: the thread has either seen stop_ in its wait
        // condition or is already asleep, so the notify below cannot be missed.
        std::lock_guard hold(seekLock_);
    }
    wake_.notify_all();
    thread_.join();
    jumps_.close();
}

void PacketReader::run(std::string address) {
    std::string why;
    int result = OpenFormat(address, LogStream, &log_, &format_, why);
    if (result != ERR_NONE) {
        log_.write("play: " + why + " (error " + std::to_string(result) + ")");
        PlayEnd end;
        end.reason = stopping() ? EndReason::Closed : EndReason::Failed;
        end.result = result;
        end.why = why + ": " + ResultWords(result);
        queue_.finish(end, queue_.serial());
        return;
    }
    fileSize_ = format_->FileSize;
    opened_ = true;
    bool ended = false;
    while (!stopping()) {
        if (std::optional<Seek> request = takeSeek()) {
            seekTo(*request);
            ended = queue_.ended().has_value();
            continue;
        }
        // The thread outlives the end of the stream, so that a seek back can still start it
        // reading again.
        if (ended) {
            std::unique_lock hold(seekLock_);
            wake_.wait(hold, [this] { return seek_.has_value() || stopping(); });
            continue;
        }
        // Taken before the read: if a flush comes while the read is under way, put() refuses the
        // packet as stale.
        int serial = queue_.serial();
        Read read = readOne();
        if (!read.packet) {
            finish(read.result, serial);
            ended = true;
            continue;
        }
        queue_.put(std::move(*read.packet), serial);
    }
    Format_Close(format_);
    format_ = nullptr;
}

PacketReader::Read PacketReader::readOne() {
    Read read;
    format_packet packet;
    readingSince_ = SteadyNanos();
    read.result = Format_Read(format_, &packet);
    readingSince_ = 0;
    if (read.result != ERR_NONE) {
        Ref_Release(&packet.Data);
        return read;
    }
    bool video = packet.Stream->Format.Type == PACKET_VIDEO;
    ++packets_[video ? 0 : 1];
    bytes_ += packet.Data.Length;
    // The position is already past this packet; seekTo() relies on that to land on an indexed
    // keyframe.
    filepos_t pos = Reader_FilePos(&format_->Reader);
    TimeStampMender::Mended time = mender_.mend(packet.Stream->No, packet.RefTime);
    if (time.jumped)
        jumps_.write("play: stream " + std::to_string(packet.Stream->No) + " time stamps jump from " +
                     std::to_string(Ms(time.from)) + " ms to " + std::to_string(Ms(time.to)) +
                     " ms: played on as one stream");
    // The rate is an average from the start of the file: position 600000 at 12 s gives 50000 bytes
    // per second. It uses the position and not bytes_, which would leave out the parts a seek
    // skipped. Time 0 would divide by zero.
    if (time.time > 0) {
        lastTime_ = time.time;
        lastPos_ = pos;
        byteRate_ = pos / time.time;
    }
    if (video && packet.Key && keyframes_.size() < kMaxKeyframes)
        keyframes_[time.time] = pos;
    fileSize_ = format_->FileSize;
    read.packet.emplace(packet, time.time);
    return read;
}

void PacketReader::finish(int result, int serial) {
    PlayEnd end;
    end.result = result;
    filepos_t at = 0;
    // Stopping is tested first because the interrupt also makes reads fail; a cut-short input
    // comes next, whatever result the read gave.
    if (stopping())
        end.reason = EndReason::Closed;
    else if (Input_CutShort(format_->Reader.Input, &at) != ERR_NONE) {
        end.reason = EndReason::CutShort;
        end.bytes = at;
    } else if (result == ERR_END_OF_FILE) {
        end.reason = EndReason::EndOfStream;
    } else {
        end.reason = EndReason::Failed;
        end.why = ResultWords(result);
    }
    queue_.finish(end, serial);
}

std::optional<PacketReader::Seek> PacketReader::takeSeek() {
    std::lock_guard hold(seekLock_);
    std::optional<Seek> request;
    request.swap(seek_);
    return request;
}

// Decides what a seek may start from: a video keyframe, or any packet when the streams hold no
// video.
bool PacketReader::hasVideo() const {
    for (int i = 0; i < format_->StreamCount; ++i)
        if (format_->Streams[i]->Format.Type == PACKET_VIDEO)
            return true;
    return false;
}

// The plug-in's seek lands on the last video keyframe before a byte
// position: the position just after a keyframe known at or before the
// target lands on it. From there the packets are read up to the target;
// those from the last keyframe at or before it on are played.
void PacketReader::seekTo(const Seek& request) {
    const double target = request.target;
    // The half millisecond of slack matches the rounding in Ms(): for a target of 12 s, a keyframe
    // at 12.0004 s counts as being at the target.
    auto after = keyframes_.upper_bound(target + 0.0005);
    const bool known = after != keyframes_.begin();
    const double knownTime = known ? std::prev(after)->first : 0;
    const filepos_t knownPos = known ? std::prev(after)->second : 0;
    filepos_t start = knownPos;
    bool guessed = false;
    double rate = byteRate_;
    if (target - knownTime > kScanLimit && rate > 0) {
        // Aims one second short of the target. With a keyframe known at 10 s and position 500000,
        // a target of 60 s and 50000 bytes per second, the guess is 500000 + 49 * 50000 = 2950000.
        double guess = knownPos + (target - knownTime - 1) * rate;
        if (format_->FileSize > 0)
            guess = std::min(guess, static_cast<double>(format_->FileSize));
        start = static_cast<filepos_t>(std::min(guess, 2147483647.0));
        guessed = true;
    }
    const int serial = queue_.serial();
    const bool video = hasVideo();
    // Runs at most twice: the second round starts from the known keyframe with guessed cleared, so
    // it cannot be sent back again.
    for (;;) {
        Format_SeekPos(format_, start);
        mender_.reset();
        std::vector<QueuedPacket> kept;
        double landed = -1;
        for (;;) {
            {
                std::lock_guard hold(seekLock_);
                // A newer seek or a stop abandons this one. Nothing has been queued yet, and the
                // kept packets release their data as they go.
                if (seek_ || stopping())
                    return;
            }
            Read read = readOne();
            // With video, only a video packet can end the scan, so sound that runs ahead of the
            // picture does not cut it short. Both times are compared in whole milliseconds.
            bool past = read.packet && (!video || read.packet->video()) && Ms(read.packet->time()) > Ms(target);
            if (past && kept.empty() && guessed) {
                // The guess went past the target: back to the keyframe known before it.
                start = knownPos;
                guessed = false;
                break;
            }
            if (!read.packet || past) {
                log_.write("play: seek from " + std::to_string(Ms(request.from)) + " ms to " +
                           std::to_string(Ms(target)) + " ms, keyframe at " +
                           (landed >= 0 ? std::to_string(Ms(landed)) + " ms" : std::string("none")));
                // The kept packets go first and the one past the target last, which keeps the
                // order of reading. If a flush has come meanwhile, the old serial makes put()
                // refuse them.
                for (QueuedPacket& packet : kept)
                    queue_.put(std::move(packet), serial);
                if (read.packet)
                    queue_.put(std::move(*read.packet), serial);
                else
                    finish(read.result, serial);
                return;
            }
            QueuedPacket& packet = *read.packet;
            // Each later starting point discards what was kept before it. With keyframes at 10, 12
            // and 14 s and a target of 13 s, the one at 12 s clears the packets from 10 s on, and
            // the first video packet past 13 s ends the scan.
            if (video ? packet.video() && packet.packet().Key : true) {
                kept.clear();
                landed = packet.time();
            }
            // Packets met before the first keyframe are dropped, since decoding could not start
            // from them.
            if (landed >= 0)
                kept.push_back(std::move(packet));
        }
    }
}
