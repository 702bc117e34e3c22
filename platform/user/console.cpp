// The terminal's one reader (see ce_internal/console.h): a thread reads
// lines from standard input and hands each to the oldest question waiting,
// else to the prompt.
#include <ce_internal/console.h>
#include <ce_internal/process_wide.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace ce::console {
namespace {

constexpr size_t kLineMax = 4096;  // longer lines are cut

class Console {
public:
    bool Attach() {
        std::lock_guard hold(lock_);
        if (attached_) return true;
        if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
        attached_ = true;
        std::thread([this] { ReadLoop(); }).detach();
        return true;
    }
    bool Attached() {
        std::lock_guard hold(lock_);
        return attached_;
    }

    bool ReadLine(std::string_view prompt, std::string& line) {
        std::unique_lock hold(lock_);
        prompt_ = prompt;
        promptWaiting_ = true;
        if (lines_.empty() && !ended_) ShowPrompt();
        changed_.wait(hold, [&] { return !lines_.empty() || ended_; });
        promptWaiting_ = false;
        promptShown_ = false;
        if (lines_.empty()) return false;
        line = std::move(lines_.front());
        lines_.pop_front();
        return true;
    }

    bool Ask(std::string_view question, std::string& line) {
        std::unique_lock hold(lock_);
        if (ended_) return false;
        ClearPrompt();
        Write(question);
        const unsigned long ticket = nextTicket_++;
        askers_.push_back(ticket);
        changed_.wait(hold, [&] { return ended_ || answers_.count(ticket); });
        std::erase(askers_, ticket);
        bool got = answers_.count(ticket) != 0;
        if (got) {
            line = std::move(answers_[ticket]);
            answers_.erase(ticket);
        }
        if (PromptDue()) ShowPrompt();
        return got;
    }

    void Print(std::string_view lines) {
        std::lock_guard hold(lock_);
        ClearPrompt();
        Write(lines);
        if (PromptDue()) ShowPrompt();
    }

    void Status(std::string_view text) {
        std::lock_guard hold(lock_);
        // A question waiting for its answer keeps its line: the status
        // line stops until it is answered.
        if (!askers_.empty()) return;
        Write("\r\033[K");
        Write(text);
        promptShown_ = false;
        statusShown_ = !text.empty();
        if (!statusShown_ && PromptDue()) ShowPrompt();
    }

private:
    void ReadLoop() {
        std::string line;
        char c;
        for (;;) {
            ssize_t got = ::read(STDIN_FILENO, &c, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (c != '\n') {
                if (line.size() < kLineMax) line.push_back(c);
                continue;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Deliver(std::move(line));
            line.clear();
        }
        std::lock_guard hold(lock_);
        // What stood on the line without its newline is the last line.
        if (!line.empty()) lines_.push_back(line);
        if (promptShown_) Write("\n");
        promptShown_ = false;
        ended_ = true;
        changed_.notify_all();
    }

    void Deliver(std::string line) {
        std::lock_guard hold(lock_);
        // The newline the user typed ends the prompt's line on the screen.
        promptShown_ = false;
        statusShown_ = false;
        if (!askers_.empty()) answers_[askers_.front()] = std::move(line), askers_.pop_front();
        else lines_.push_back(std::move(line));
        changed_.notify_all();
    }

    // The prompt belongs on the screen whenever the program waits at it and
    // no menu or box waits for its answer. Whether it was on the screen a
    // moment ago says nothing: a status line may have taken its place since.
    bool PromptDue() const { return promptWaiting_ && askers_.empty() && lines_.empty() && !ended_; }
    void ShowPrompt() {
        if (statusShown_) Write("\n");
        statusShown_ = false;
        Write(prompt_);
        promptShown_ = true;
    }
    void ClearPrompt() {
        if (promptShown_ || statusShown_) Write("\r\033[K");
        promptShown_ = statusShown_ = false;
    }
    static void Write(std::string_view text) {
        while (!text.empty()) {
            ssize_t put = ::write(STDOUT_FILENO, text.data(), text.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            text.remove_prefix(static_cast<size_t>(put));
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool attached_ = false;
    bool ended_ = false;
    std::deque<std::string> lines_;           // for the prompt
    std::deque<unsigned long> askers_;        // questions waiting, oldest first
    std::map<unsigned long, std::string> answers_;
    unsigned long nextTicket_ = 1;
    std::string prompt_;
    bool promptWaiting_ = false;
    bool promptShown_ = false;
    bool statusShown_ = false;
};

// Outlives the reader thread, which is never joined.
Console& TheConsole() { return ce::ProcessWide<Console>(); }

}  // namespace

bool Attach() { return TheConsole().Attach(); }
bool Attached() { return TheConsole().Attached(); }
bool ReadLine(std::string_view prompt, std::string& line) { return TheConsole().ReadLine(prompt, line); }
bool Ask(std::string_view question, std::string& line) { return TheConsole().Ask(question, line); }
void Print(std::string_view lines) { TheConsole().Print(lines); }
void Status(std::string_view status) { TheConsole().Status(status); }

}  // namespace ce::console
