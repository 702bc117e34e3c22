// libcurl, loaded at the first call of one of its functions instead of at
// program start: with the libraries it brings it is most of a program's
// start-up, and many runs (a --help, a player that plays a file) never fetch.
// Each function below stands in for libcurl's own of the same name and calls
// it through the loaded library.
#include <dlfcn.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "ce_internal/lazy_library.h"

// The stand-ins are defined under libcurl's own names, which its checking
// macros would take over. Only libcurl's declarations are made hidden: the
// system headers it includes are in already.
#define CURL_DISABLE_TYPECHECK
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

namespace {

// OPENSSL_INIT_NO_ATEXIT of <openssl/crypto.h>; this platform needs nothing
// else of OpenSSL.
constexpr uint64_t kOpenSslNoAtExit = 0x00080000;

// OpenSSL, which libcurl brings, sets itself up at the first request, often
// on a helper's worker thread, and registers an exit handler that frees every
// thread's state. When such a thread is still ending as the process exits,
// its own clean-up and the exit handler free the same state: a double free
// at exit. Each thread's state goes when the thread ends and the rest with
// the process, so the exit handler is left out, as OpenSSL allows a library
// that loads it to do. Nothing to do when libcurl uses another TLS library.
void KeepOpenSslOutOfExitHandlers() {
    void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!crypto) return;
    using Init = int (*)(uint64_t, const void*);
    if (auto init = reinterpret_cast<Init>(dlsym(crypto, "OPENSSL_init_crypto")))
        init(kOpenSslNoAtExit, nullptr);
    dlclose(crypto);  // only the reference taken here
}

// The functions this platform uses; all null when libcurl cannot be loaded,
// and then every call fails as libcurl's own calls fail.
struct Curl {
    Curl() {
        const ce::LazyLibrary library("libcurl.so.4");
        global_init = library.Find<decltype(global_init)>("curl_global_init");
        free = library.Find<decltype(free)>("curl_free");
        easy_init = library.Find<decltype(easy_init)>("curl_easy_init");
        easy_cleanup = library.Find<decltype(easy_cleanup)>("curl_easy_cleanup");
        easy_setopt = library.Find<decltype(easy_setopt)>("curl_easy_setopt");
        easy_getinfo = library.Find<decltype(easy_getinfo)>("curl_easy_getinfo");
        easy_perform = library.Find<decltype(easy_perform)>("curl_easy_perform");
        easy_pause = library.Find<decltype(easy_pause)>("curl_easy_pause");
        easy_strerror = library.Find<decltype(easy_strerror)>("curl_easy_strerror");
        slist_append = library.Find<decltype(slist_append)>("curl_slist_append");
        slist_free_all = library.Find<decltype(slist_free_all)>("curl_slist_free_all");
        multi_init = library.Find<decltype(multi_init)>("curl_multi_init");
        multi_cleanup = library.Find<decltype(multi_cleanup)>("curl_multi_cleanup");
        multi_add_handle = library.Find<decltype(multi_add_handle)>("curl_multi_add_handle");
        multi_remove_handle = library.Find<decltype(multi_remove_handle)>("curl_multi_remove_handle");
        multi_perform = library.Find<decltype(multi_perform)>("curl_multi_perform");
        multi_poll = library.Find<decltype(multi_poll)>("curl_multi_poll");
        multi_wakeup = library.Find<decltype(multi_wakeup)>("curl_multi_wakeup");
        multi_info_read = library.Find<decltype(multi_info_read)>("curl_multi_info_read");
        url = library.Find<decltype(url)>("curl_url");
        url_cleanup = library.Find<decltype(url_cleanup)>("curl_url_cleanup");
        url_set = library.Find<decltype(url_set)>("curl_url_set");
        url_get = library.Find<decltype(url_get)>("curl_url_get");
        // Set up once, on the thread of the first call, before any other.
        if (global_init) {
            KeepOpenSslOutOfExitHandlers();
            global_init(CURL_GLOBAL_DEFAULT);
        }
    }

    decltype(&::curl_global_init) global_init;
    decltype(&::curl_free) free;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
};

const Curl& Library() {
    static const Curl curl;
    return curl;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    // The library sets itself up when loaded; a further call only counts.
    const Curl& curl = Library();
    return curl.global_init ? curl.global_init(flags) : CURLE_FAILED_INIT;
}

void curl_free(void* p) {
    if (Library().free)
        Library().free(p);
}

CURL* curl_easy_init() {
    return Library().easy_init ? Library().easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
    if (Library().easy_cleanup)
        Library().easy_cleanup(curl);
}

// The argument's type follows from the option's number, as in libcurl.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    const Curl& library = Library();
    if (!library.easy_setopt)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = library.easy_setopt(curl, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = library.easy_setopt(curl, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = library.easy_setopt(curl, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = library.easy_setopt(curl, option, va_arg(arguments, curl_off_t));
    else
        result = library.easy_setopt(curl, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Every answer is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    const Curl& library = Library();
    if (!library.easy_getinfo)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* answer = va_arg(arguments, void*);
    va_end(arguments);
    return library.easy_getinfo(curl, info, answer);
}

CURLcode curl_easy_perform(CURL* curl) {
    return Library().easy_perform ? Library().easy_perform(curl) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_pause(CURL* curl, int bitmask) {
    return Library().easy_pause ? Library().easy_pause(curl, bitmask) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    return Library().easy_strerror ? Library().easy_strerror(code) : "libcurl cannot be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Library().slist_append ? Library().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Library().slist_free_all)
        Library().slist_free_all(list);
}

CURLM* curl_multi_init() {
    return Library().multi_init ? Library().multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return Library().multi_cleanup ? Library().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    return Library().multi_add_handle ? Library().multi_add_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    return Library().multi_remove_handle ? Library().multi_remove_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return Library().multi_perform ? Library().multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs, int* ready) {
    return Library().multi_poll ? Library().multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return Library().multi_wakeup ? Library().multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return Library().multi_info_read ? Library().multi_info_read(multi, left) : nullptr;
}

CURLU* curl_url() {
    return Library().url ? Library().url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    if (Library().url_cleanup)
        Library().url_cleanup(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned flags) {
    return Library().url_set ? Library().url_set(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned flags) {
    return Library().url_get ? Library().url_get(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

}  // extern "C"
