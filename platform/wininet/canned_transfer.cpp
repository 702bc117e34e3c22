// A transfer under the test seam's network in memory: the answerer gives
// what a server would send, and it goes through the same header and body
// handling as bytes from the wire, on the caller's thread and at once.
#include <ce/winerror.h>

#include <algorithm>

#include "http_transfer.h"

namespace ce::inet {

bool HttpTransfer::RunCannedHop(const std::string& server, INTERNET_PORT port, const std::string& path,
                                std::string* location) {
    CeSeamHttpAnswer answer{};
    canned_.answerer(canned_.context, server.c_str(), port, WireTarget(path).c_str(), &answer);
    const std::string head = answer.head ? std::string(answer.head, answer.headLength) : std::string();
    if (head.empty()) {
        // A server that closes without a word.
        Fail(answer.error ? answer.error : ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return false;
    }
    // One header line at a time, as the wire's reader hands them over, up to
    // the end of the block that answers (interim blocks go on to the next).
    bool answered = false;
    for (size_t at = 0; at < head.size() && !answered;) {
        size_t end = head.find('\n', at);
        end = end == std::string::npos ? head.size() : end + 1;
        OnHeaderThunk(head.data() + at, end - at);
        at = end;
        std::lock_guard lock(lock_);
        answered = headersDone_ || followThis_;
    }
    {
        std::lock_guard lock(lock_);
        if (answer.error && !headersDone_) {
            // Cut off before (or while following) the answer.
            error_ = answer.error;
            finished_ = true;
            changed_.notify_all();
            return false;
        }
        if (SettleHop(location)) return true;
        if (finished_) return false;
    }

    canned_.pieces.clear();
    canned_.error = answer.error;
    canned_.endWithBody = answer.endWithBody != FALSE;
    if (plan_.verb != "HEAD" && answer.body) {
        size_t at = 0;
        for (DWORD i = 0; i < answer.pieceCount && at < answer.bodyLength; ++i) {
            const size_t size = std::min<size_t>(answer.pieces[i], answer.bodyLength - at);
            if (size > 0) canned_.pieces.emplace_back(answer.body + at, size);
            at += size;
        }
        if (at < answer.bodyLength) canned_.pieces.emplace_back(answer.body + at, answer.bodyLength - at);
    }
    if (!canned_.pieces.empty() || canned_.endWithBody) ArriveCanned();
    return false;
}

void HttpTransfer::ArriveCanned() {
    if (!canned_.pieces.empty()) {
        const std::string piece = std::move(canned_.pieces.front());
        canned_.pieces.pop_front();
        OnBodyThunk(piece.data(), piece.size());
        if (!canned_.pieces.empty() || !canned_.endWithBody) return;
    }
    if (canned_.error) {
        Fail(canned_.error);
        return;
    }
    std::lock_guard lock(lock_);
    finished_ = true;
    changed_.notify_all();
}

}  // namespace ce::inet
