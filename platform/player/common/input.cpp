// Opens the input for an address: the web for "http://", a host file for
// an absolute host path, the device's file system for anything else.
#include "stream_input.h"

#include <ce_internal/device.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/text.h>

#include <atomic>
#include <cwctype>
#include <mutex>
#include <set>
#include <string>

namespace {

bool IsHttpAddress(std::wstring_view address) {
    constexpr std::wstring_view scheme = L"http://";
    if (address.size() < scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (towlower(static_cast<wint_t>(address[i])) != static_cast<wint_t>(scheme[i]))
            return false;
    return true;
}

// The open inputs, which an interruption reaches, and the lock they are used under.
struct LiveInputs {
    std::mutex lock;
    std::set<stream_input*> inputs;
};

LiveInputs& Live() { return ce::ProcessWide<LiveInputs>(); }

std::atomic<bool> interrupted{false};

}  // namespace

namespace ce::player {

void RegisterInput(stream_input* input) {
    std::lock_guard hold(Live().lock);
    Live().inputs.insert(input);
}

void UnregisterInput(stream_input* input) {
    std::lock_guard hold(Live().lock);
    Live().inputs.erase(input);
}

bool InputsInterrupted() { return interrupted.load(); }

}  // namespace ce::player

extern "C" {

int Input_Open(const wchar_t* address, stream_input** input) {
    *input = nullptr;
    if (!address || !*address)
        return ERR_INVALID_PARAM;
    std::wstring_view text(address);
    if (IsHttpAddress(text))
        return ce::player::OpenHttpInput(std::wstring(text), input);
    std::string hostPath = text.front() == L'/' ? ce::ToUtf8(text) : ce::HostPath(text);
    if (hostPath.empty())
        return ERR_FILE_NOT_FOUND;
    return ce::player::OpenFileInput(hostPath, input);
}

void Input_Close(stream_input* input) { delete input; }

const char* Input_ContentType(stream_input* input) { return input->ContentType.c_str(); }

int Input_CutShort(stream_input* input, filepos_t* position) {
    if (position)
        *position = input->FailedAt;
    return input->Failure;
}

// The lock is held while each input is interrupted, so that none is
// destroyed under the call.
void Input_InterruptAll(void) {
    interrupted = true;
    std::lock_guard hold(Live().lock);
    for (stream_input* input : Live().inputs)
        input->Interrupt();
}

}  // extern "C"
