// The "HTTP" input: a stream fetched with a synchronous WinInet request.
// It is read front to back; another position is asked for as a byte range
// when the server serves ranges, else reached by asking for the stream
// again and reading up to it.
#include "stream_input.h"

#include <ce/wininet.h>
#include <ce_internal/http_address.h>
#include <ce_internal/text.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// One WinInet handle, closed with its owner.
class InternetHandle {
public:
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET h) : h_(h) {}
    ~InternetHandle() { reset(); }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    InternetHandle& operator=(InternetHandle&& other) noexcept {
        reset();
        h_ = other.h_;
        other.h_ = nullptr;
        return *this;
    }
    void reset() {
        if (h_)
            InternetCloseHandle(h_);
        h_ = nullptr;
    }
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_ = nullptr;
};

struct Address {
    std::wstring server;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::wstring path;
};

// The parts of an http address, read as every program of the device reads
// one (user info dropped, IPv6 literals); false when it has no usable server.
bool SplitAddress(const std::wstring& address, Address& out) {
    const auto parsed = ce::ParseHttpAddress(ce::ToUtf8(address));
    if (!parsed || parsed->host.size() >= 256)
        return false;
    out.server = ce::FromUtf8(parsed->host);
    out.port = static_cast<INTERNET_PORT>(parsed->port);
    out.path = ce::FromUtf8(parsed->target);
    return true;
}

// A header of a finished request, or "" when it has none.
std::string QueryHeader(HINTERNET request, DWORD level) {
    char value[512];
    DWORD size = sizeof(value);
    if (!HttpQueryInfoA(request, level, value, &size, nullptr))
        return {};
    return std::string(value, size < sizeof(value) ? size : sizeof(value) - 1);
}

// True when the raw response headers say the server serves no byte ranges
// ("Accept-Ranges: none"); a server that says nothing may, and its answer
// to a range shows whether it does.
bool RefusesRanges(HINTERNET request) {
    DWORD size = 0;
    HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0 || size > 64 * 1024)
        return false;
    std::string raw(size, '\0');
    if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr))
        return false;
    raw.resize(size);
    for (char& c : raw)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t at = raw.find("\naccept-ranges:");
    return at != std::string::npos && raw.find("none", at) < raw.find('\n', at + 1);
}

class HttpInput final : public stream_input {
public:
    explicit HttpInput(Address address) : stream_input(INPUT_HTTP), address_(std::move(address)) {
        ce::player::RegisterInput(this);
    }
    ~HttpInput() override { ce::player::UnregisterInput(this); }

    // Sends the request for the stream from byte `from` (a byte range when
    // `from` is not 0); ERR_ when it gives no body.
    int Request(filepos_t from = 0) {
        HINTERNET request = nullptr;
        {
            std::lock_guard hold(lock_);
            request_.reset();
            connection_.reset();
            if (interrupted_ || ce::player::InputsInterrupted())
                return ERR_DEVICE_ERROR;
            if (!session_)
                session_ = InternetHandle(InternetOpenW(L"TCPMP", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
            if (!session_)
                return ERR_DEVICE_ERROR;
            connection_ = InternetHandle(InternetConnectW(session_.get(), address_.server.c_str(), address_.port,
                                                          nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
            if (!connection_)
                return ERR_DEVICE_ERROR;
            request_ = InternetHandle(HttpOpenRequestW(connection_.get(), L"GET", address_.path.c_str(), nullptr,
                                                       nullptr, nullptr, INTERNET_FLAG_NO_CACHE_WRITE, 0));
            request = request_.get();
        }
        // The send waits for the answer without the lock, so that an interrupt can close the request under it.
        std::wstring range = from > 0 ? L"Range: bytes=" + std::to_wstring(from) + L"-\r\n" : L"";
        if (!request || !HttpSendRequestW(request, range.empty() ? nullptr : range.c_str(),
                                          static_cast<DWORD>(range.size()), nullptr, 0))
            return ERR_DEVICE_ERROR;
        std::string status = QueryHeader(request, HTTP_QUERY_STATUS_CODE);
        if (status == "404" || status == "410")
            return ERR_FILE_NOT_FOUND;
        if (from > 0 && status == "206") {
            pos_ = from;
            return ERR_NONE;
        }
        if (status != "200")
            return ERR_DEVICE_ERROR;
        // A server that answers a range with the whole stream serves none.
        if (from > 0)
            ranges_ = false;
        ContentType = QueryHeader(request, HTTP_QUERY_CONTENT_TYPE);
        std::string length = QueryHeader(request, HTTP_QUERY_CONTENT_LENGTH);
        char* end = nullptr;
        long long value = length.empty() ? -1 : strtoll(length.c_str(), &end, 10);
        length_ = !length.empty() && *end == '\0' && value >= 0 && value <= INT32_MAX ? static_cast<filepos_t>(value) : -1;
        if (RefusesRanges(request))
            ranges_ = false;
        pos_ = 0;
        return ERR_NONE;
    }

    int Read(void* data, int length) override {
        HINTERNET request = nullptr;
        {
            std::lock_guard hold(lock_);
            request = interrupted_ ? nullptr : request_.get();
        }
        INTERNET_BUFFERSA buffers{};
        buffers.dwStructSize = sizeof(buffers);
        buffers.lpvBuffer = data;
        buffers.dwBufferLength = static_cast<DWORD>(length);
        if (!request || !InternetReadFileExA(request, &buffers, IRF_SYNC, 0))
            return Fail(ERR_DEVICE_ERROR);
        pos_ += static_cast<filepos_t>(buffers.dwBufferLength);
        // A body that ends before its announced length was cut off.
        if (buffers.dwBufferLength == 0 && length > 0 && length_ >= 0 && pos_ < length_)
            return Fail(ERR_DEVICE_ERROR);
        return static_cast<int>(buffers.dwBufferLength);
    }

    int Seek(filepos_t pos) override {
        if (pos < 0)
            return ERR_INVALID_PARAM;
        // A server that serves byte ranges is asked for the place; else the
        // stream is asked for again from its start and read up to it.
        if (ranges_ && length_ > 0 && pos > 0 && (pos < pos_ || pos - pos_ > kSkipByReading)) {
            int result = Request(pos);
            if (result != ERR_NONE || pos_ == pos)
                return result;
        }
        if (pos < pos_) {
            int result = Request();
            if (result != ERR_NONE)
                return result;
        }
        char scratch[16384];
        while (pos_ < pos) {
            int want = static_cast<int>(std::min<filepos_t>(pos - pos_, sizeof(scratch)));
            int got = Read(scratch, want);
            if (got <= 0)
                return ERR_NONE;  // past the end: reads find nothing, as on a file
        }
        return ERR_NONE;
    }

    filepos_t Length() const override { return length_; }
    bool Seekable() const override { return false; }

    void Interrupt() override {
        std::lock_guard hold(lock_);
        interrupted_ = true;
        request_.reset();  // a read or send waiting on it ends at once
    }

private:
    // Forward jumps shorter than this are read through rather than asked for.
    static constexpr filepos_t kSkipByReading = 512 * 1024;

    int Fail(int error) {
        if (Failure == ERR_NONE) {
            Failure = error;
            FailedAt = pos_;
        }
        return error;
    }

    Address address_;
    std::mutex lock_;  // the handles, against an interrupt from another thread
    bool interrupted_ = false;
    InternetHandle session_;
    InternetHandle connection_;
    InternetHandle request_;
    filepos_t length_ = -1;
    filepos_t pos_ = 0;
    bool ranges_ = true;  // until the server shows it serves none
};

}  // namespace

namespace ce::player {

// Opens an http:// address; the request is sent at once so that its content type is known.
int OpenHttpInput(const std::wstring& address, stream_input** input) {
    Address parts;
    if (!SplitAddress(address, parts))
        return ERR_INVALID_PARAM;
    auto* http = new HttpInput(std::move(parts));
    int result = http->Request();
    if (result != ERR_NONE) {
        delete http;
        return result;
    }
    *input = http;
    return ERR_NONE;
}

}  // namespace ce::player
