// The browser's requests on the device's network (see device_request.h).
#include "device_request.h"

#include <ce/connmgr.h>
#include <ce/connmgr_proxy.h>
#include <ce/windows.h>
#include <ce_internal/text.h>

#include <cstring>

namespace {

constexpr DWORD kConnectWaitMs = 15000;
// The most that one Read returns, 65536 bytes.
constexpr size_t kReadPiece = 64 * 1024;
constexpr const wchar_t* kAgent = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows CE; IEMobile 6.12)";

}  // namespace

// The test and the insertion share one lock with StopAll. A session is therefore either in the set
// when StopAll closes it or refused here, and none slips in between.
bool OpenRequests::Add(HINTERNET session) {
    std::lock_guard hold(lock_);
    if (stopping_) return false;
    sessions_.insert(session);
    return true;
}

// After StopAll the session is no longer in the set, and erasing it again does nothing.
void OpenRequests::Remove(HINTERNET session) {
    std::lock_guard hold(lock_);
    sessions_.erase(session);
}

void OpenRequests::StopAll() {
    std::lock_guard hold(lock_);
    stopping_ = true;
    // Handles are never reused, so the request's own close of the same
    // session later fails harmlessly.
    for (HINTERNET session : sessions_) InternetCloseHandle(session);
    // Emptied so that a second StopAll does not close the same handles again.
    sessions_.clear();
}

void OpenRequests::Resume() {
    std::lock_guard hold(lock_);
    stopping_ = false;
}

// The session leaves the shared set first, so that StopAll no longer reaches it while it is being
// closed here. Then the handles close from the innermost outwards, and the connection that carried
// them goes last. Each is tested because Send may have stopped halfway.
DeviceRequest::~DeviceRequest() {
    if (session_) requests_.Remove(session_);
    if (request_) InternetCloseHandle(request_);
    if (server_) InternetCloseHandle(server_);
    if (session_) InternetCloseHandle(session_);
    if (connection_) ConnMgrReleaseConnection(connection_, 1);
}

// Call it once per object: a second call would overwrite handles that the destructor has to close.
// Status, Query and Read need a Send that returned true.
bool DeviceRequest::Send(const std::string& method, const ce::HttpAddress& address) {
    // The Connection Manager's connection, and its proxy ("host:port") if any.
    std::wstring proxy;
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = CONNMGR_FLAG_PROXY_HTTP;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    DWORD index = 0, status = 0;
    // Failing to map the address or to connect does not end the request. It goes on without a
    // proxy, and WinInet's own result decides.
    if (ConnMgrMapURL(ce::FromUtf8(ce::HttpAddressText(address)).c_str(), &info.guidDestNet, &index) == S_OK) {
        if (ConnMgrEstablishConnectionSync(&info, &connection_, kConnectWaitMs, &status) != S_OK) {
            // Keeps the destructor from releasing a connection that was not established.
            connection_ = nullptr;
        } else {
            PROXY_CONFIG config{};
            if (ConnMgrProviderMessage(connection_, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                       reinterpret_cast<PBYTE>(&config), sizeof config) == S_OK) {
                // Forces an end onto the fixed-size field before it is read as a string.
                config.szProxyServer[CMPROXY_PROXYSERVER_LENGTH - 1] = L'\0';
                proxy = config.szProxyServer;
            }
        }
    }
    session_ = InternetOpenW(kAgent, proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                             proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0);
    // A refused session is not in the set, so it is closed here and cleared to keep the destructor
    // from closing it again. No WinInet call failed, so the error is set by hand.
    if (session_ && !requests_.Add(session_)) {
        InternetCloseHandle(session_);
        session_ = nullptr;
        error_ = ERROR_INTERNET_OPERATION_CANCELLED;
        return false;
    }
    if (session_)
        server_ = InternetConnectW(session_, ce::FromUtf8(address.host).c_str(),
                                   static_cast<INTERNET_PORT>(address.port), nullptr, nullptr, INTERNET_SERVICE_HTTP,
                                   0, 0);
    // Automatic redirects are off so that the caller sees the 3xx status and the Location header
    // itself. The other two flags bypass the cache for reading and writing.
    if (server_)
        request_ = HttpOpenRequestW(server_, ce::FromUtf8(method).c_str(), ce::FromUtf8(address.target).c_str(),
                                    nullptr, nullptr, nullptr,
                                    INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                                        INTERNET_FLAG_NO_CACHE_WRITE,
                                    0);
    // If an earlier handle could not be opened, the later calls were skipped, so GetLastError
    // still holds the error of the step that failed.
    if (!request_ || !HttpSendRequestW(request_, nullptr, 0, nullptr, 0)) {
        error_ = GetLastError();
        return false;
    }
    return true;
}

// A header that does not fit the 16384 bytes comes back as "", just like one that is absent.
std::string DeviceRequest::Query(DWORD level) const {
    char buffer[16384];
    DWORD length = sizeof buffer;
    if (!HttpQueryInfoA(request_, level, buffer, &length, nullptr)) return {};
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// The number flag has WinInet write the code as a DWORD instead of text. 0 means that it could not
// be read.
DWORD DeviceRequest::Status() const {
    DWORD status = 0, length = sizeof status;
    return HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)
               ? status
               : 0;
}

// dwBufferLength goes in as the room available and comes back as the bytes received: if 1500 of
// 65536 arrive, the piece shrinks to 1500. A failed read leaves the piece empty too, so check the
// return value before taking an empty piece as the end.
bool DeviceRequest::Read(std::string& piece) {
    piece.resize(kReadPiece);
    INTERNET_BUFFERSA buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.lpvBuffer = piece.data();
    buffers.dwBufferLength = static_cast<DWORD>(piece.size());
    if (!InternetReadFileExA(request_, &buffers, IRF_SYNC, 0)) {
        error_ = GetLastError();
        piece.clear();
        return false;
    }
    piece.resize(buffers.dwBufferLength);
    return true;
}

std::string NetworkErrorText(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "the server name cannot be resolved";
    case ERROR_INTERNET_CANNOT_CONNECT: return "the server cannot be reached";
    case ERROR_INTERNET_TIMEOUT: return "the server stopped answering";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "the connection was cut";
    case ERROR_INTERNET_CONNECTION_RESET: return "the connection was reset";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not HTTP";
    case ERROR_INTERNET_INVALID_URL: return "the address is not valid";
    case ERROR_INTERNET_OPERATION_CANCELLED: return "stopped";
    // The number is not in this text, so callers that need to tell such errors apart add it
    // themselves, as SendError does.
    default: return "network error";
    }
}
