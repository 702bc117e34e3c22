// The terminal's one reader (see ce_internal/console.h): a thread reads
// lines from standard input and hands each to the oldest question waiting,
// else to the prompt.
#include <ce_internal/console.h>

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
    bool attach() {
        std::lock_guard hold(lock_);
        if (attached_) return true;
        if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
        attached_ = true;
        std::thread([this] { readLoop(); }).detach();
        return true;
    }
    bool attached() {
        std::lock_guard hold(lock_);
        return attached_;
    }

    bool readLine(std::string_view prompt, std::string& line) {
        std::unique_lock hold(lock_);
        prompt_ = prompt;
        promptWaiting_ = true;
        if (lines_.empty() && !ended_) showPrompt();
        changed_.wait(hold, [&] { return !lines_.empty() || ended_; });
        promptWaiting_ = false;
        promptShown_ = false;
        if (lines_.empty()) return false;
        line = std::move(lines_.front());
        lines_.pop_front();
        return true;
    }

    bool ask(std::string_view question, std::string& line) {
        std::unique_lock hold(lock_);
        if (ended_) return false;
        clearPrompt();
        write(question);
        const unsigned long ticket = nextTicket_++;
        askers_.push_back(ticket);
        changed_.wait(hold, [&] { return ended_ || answers_.count(ticket); });
        std::erase(askers_, ticket);
        bool got = answers_.count(ticket) != 0;
        if (got) {
            line = std::move(answers_[ticket]);
            answers_.erase(ticket);
        }
        if (promptWaiting_ && lines_.empty() && !ended_) showPrompt();
        return got;
    }

    void print(std::string_view lines) {
        std::lock_guard hold(lock_);
        bool again = promptShown_;
        clearPrompt();
        write(lines);
        if (again) showPrompt();
    }

    void status(std::string_view text) {
        std::lock_guard hold(lock_);
        // A question waiting for its answer keeps its line: the status
        // line stops until it is answered.
        if (!askers_.empty()) return;
        bool again = promptShown_;
        write("\r\033[K");
        write(text);
        promptShown_ = false;
        statusShown_ = !text.empty();
        if (again && !statusShown_) showPrompt();
    }

private:
    void readLoop() {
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
            deliver(std::move(line));
            line.clear();
        }
        std::lock_guard hold(lock_);
        // What stood on the line without its newline is the last line.
        if (!line.empty()) lines_.push_back(line);
        if (promptShown_) write("\n");
        promptShown_ = false;
        ended_ = true;
        changed_.notify_all();
    }

    void deliver(std::string line) {
        std::lock_guard hold(lock_);
        // The newline the user typed ends the prompt's line on the screen.
        promptShown_ = false;
        statusShown_ = false;
        if (!askers_.empty()) answers_[askers_.front()] = std::move(line), askers_.pop_front();
        else lines_.push_back(std::move(line));
        changed_.notify_all();
    }

    void showPrompt() {
        if (statusShown_) write("\n");
        statusShown_ = false;
        write(prompt_);
        promptShown_ = true;
    }
    void clearPrompt() {
        if (promptShown_ || statusShown_) write("\r\033[K");
        promptShown_ = statusShown_ = false;
    }
    static void write(std::string_view text) {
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

Console& TheConsole() {
    static auto* console = new Console;  // outlives the reader thread
    return *console;
}

}  // namespace

bool Attach() { return TheConsole().attach(); }
bool Attached() { return TheConsole().attached(); }
bool ReadLine(std::string_view prompt, std::string& line) { return TheConsole().readLine(prompt, line); }
bool Ask(std::string_view question, std::string& line) { return TheConsole().ask(question, line); }
void Print(std::string_view lines) { TheConsole().print(lines); }
void Status(std::string_view status) { TheConsole().status(status); }

}  // namespace ce::console
