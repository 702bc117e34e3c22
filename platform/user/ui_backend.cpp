/*
 * Puts message boxes and popup menus in front of the user and records them, with progress, as JSON
 * lines. UiShowBox leaves the choice of outlet to ShowBox, while UiTrackMenu chooses its own; both
 * report the outcome to the observer last. Naming a log also turns off prompting on the console or
 * terminal, so a run without a desktop never waits for a person. The observer, the desktop and the
 * scripted answer position are process-wide atomics that any thread may use, and ScreenLock covers
 * only the text outlets.
 */
#include "ui_backend.h"

#include "desktop_ui.h"

#include <ce_internal/console.h>
#include <ce_internal/process_wide.h>
#include <ce_internal/text.h>
#include <ce_internal/ui_events.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <termios.h>
#include <unistd.h>

namespace ce::user {
namespace {

// Stands for the OK button wherever no desktop form supplies a real answer.
constexpr int kIdOk = 1;
constexpr size_t kMenuLineMax = 4096;  // longest answer line read from the terminal

// Serialises what the threads of one process draw on the terminal or stderr.
std::mutex& ScreenLock() { return ce::ProcessWide<struct ScreenLockTag, std::mutex>(); }

// Process-wide position in OMBRIX_MENU_ANSWERS.
std::atomic<size_t> nextAnswer{0};

// Null while nobody listens.
std::atomic<UiObserver> observer{nullptr};

// The desktop form, while a window toolkit runs in this process.
std::atomic<DesktopUi*> desktopUi{nullptr};

// Loads the pointer once, so that a SetUiObserver(nullptr) on another thread cannot slip in
// between the test and the call.
void Tell(const UiEvent& event) {
    if (UiObserver tell = observer.load()) tell(event);
}

// The controlling terminal, when this process may talk to the user on it
// (it is the terminal's foreground process group); -1 otherwise.
class Terminal {
public:
    // O_NOCTTY keeps the open from making this the controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of programs started by exec.
    Terminal() {
        fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        // A background process that reads its terminal is normally stopped by SIGTTIN, so it must
        // not prompt. A failing tcgetpgrp gives -1, which matches no group and also ends up here.
        if (fd_ >= 0 && tcgetpgrp(fd_) != getpgrp()) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Terminal() {
        if (fd_ >= 0) close(fd_);
    }
    // The object owns its descriptor; a copy would close it a second time.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    bool Usable() const { return fd_ >= 0; }
    void Write(std::string_view text) const { WriteAll(fd_, text); }
    // One line typed by the user, without its newline; false at end of input.
    bool ReadLine(std::string& line) const {
        line.clear();
        char c;
        for (;;) {
            // Reads byte by byte so that nothing after the newline is taken: this object is
            // short-lived, and buffered surplus would be lost to the next prompt.
            ssize_t got = ::read(fd_, &c, 1);
            if (got < 0 && errno == EINTR) continue;
            // An unfinished last line still counts as an answer; false means that nothing at all
            // was collected. A read error is treated like end of input.
            if (got <= 0) return !line.empty();
            if (c == '\n') return true;
            // Bytes over the limit are read but dropped, so the tail of an overlong line is not
            // mistaken for the next answer.
            if (line.size() < kMenuLineMax) line.push_back(c);
        }
    }
    // Repeats after partial writes and interruptions until the text is out, and gives up silently
    // on any other error.
    static void WriteAll(int fd, std::string_view text) {
        while (!text.empty()) {
            ssize_t put = ::write(fd, text.data(), text.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            text.remove_prefix(static_cast<size_t>(put));
        }
    }

private:
    int fd_ = -1;
};

// Appends one line to the UI log with a single O_APPEND write, so that the
// lines of several processes sharing the file never interleave.
void AppendUiLog(const char* path, const std::string& line) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "ombrix ui: cannot open UI log %s: %s\n", path, std::strerror(errno));
        return;
    }
    // Retries only a write that was interrupted before it wrote anything. A short write is
    // reported, not continued, because the remainder could land behind another process's line.
    ssize_t put;
    do {
        put = ::write(fd, line.data(), line.size());
    } while (put < 0 && errno == EINTR);
    if (put != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "ombrix ui: short write to UI log %s\n", path);
    close(fd);
}

// An empty variable counts as unset. The environment is read anew on each call.
const char* UiLogPath() {
    const char* path = std::getenv("OMBRIX_UI_LOG");
    return path && *path ? path : nullptr;
}

// Takes the next scripted answer; false when no list is set. A used-up list
// or an unreadable entry answers 0 (dismissed).
bool NextScriptedAnswer(UINT_PTR& answer) {
    const char* list = std::getenv("OMBRIX_MENU_ANSWERS");
    if (!list) return false;
    // Each call claims its own position, even when threads open menus together. With "5,,7" the
    // first call gets 5, the second 0 with a notice, the third 7 and later ones 0.
    size_t want = nextAnswer.fetch_add(1);
    std::string_view rest(list);
    answer = 0;
    for (size_t index = 0;; ++index) {
        size_t comma = rest.find(',');
        std::string token(rest.substr(0, comma));
        if (index == want) {
            char* end = nullptr;
            // strtoull reports overflow through errno but never clears it, so an old error would
            // spoil a good entry.
            errno = 0;
            unsigned long long value = std::strtoull(token.c_str(), &end, 10);
            while (end && *end == ' ') ++end;
            // Rejects an entry without digits, with trailing text or out of range: "12 " passes,
            // "12x" does not.
            if (end == token.c_str() || (end && *end) || errno) {
                std::fprintf(stderr, "ombrix ui: menu answer \"%s\" is not an item id; dismissed\n", token.c_str());
                return true;
            }
            answer = static_cast<UINT_PTR>(value);
            return true;
        }
        // The list ended before the wanted position. This still returns true, so the caller treats
        // the menu as scripted and dismissed and does not start prompting.
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
    }
}

// The answer if it names an enabled item of the menu, else 0.
UINT_PTR Choosable(const std::vector<MenuItemView>& items, UINT_PTR answer) {
    // Zero already means dismissed, so it passes without a notice.
    if (answer == 0) return 0;
    for (const auto& item : items)
        if (!item.separator && item.id == answer) {
            if (item.enabled) return answer;
            std::fprintf(stderr, "ombrix ui: menu item %lu is greyed; dismissed\n", static_cast<unsigned long>(answer));
            return 0;
        }
    std::fprintf(stderr, "ombrix ui: menu has no item %lu; dismissed\n", static_cast<unsigned long>(answer));
    return 0;
}

// The menu as lines for a person: numbered enabled items, greyed ones marked.
std::string MenuListing(int x, int y, const std::vector<MenuItemView>& items) {
    std::string out = "---- menu at " + std::to_string(x) + "," + std::to_string(y) + " ----\n";
    int number = 0;
    for (const auto& item : items) {
        if (item.separator) {
            out += "     --------\n";
            continue;
        }
        // Greyed items use up a number although it is not printed, which keeps the listing in step
        // with the count in AskForItem. Open, greyed Save, a separator and Exit show as 1, -, a
        // line and 3.
        ++number;
        if (item.enabled)
            out += "  " + std::to_string(number) + ")  " + ToUtf8(item.text) + "\n";
        else
            out += "  -)  " + ToUtf8(item.text) + "   (unavailable)\n";
    }
    return out;
}

// Asks the user through `ask` (the program's console or the terminal);
// returns the chosen id or 0 when dismissed.
template <typename Ask>
UINT_PTR AskForItem(Ask ask, int x, int y, const std::vector<MenuItemView>& items) {
    // `ask` must show the question, fill the line and return false at end of input, which
    // dismisses the menu. A wrong choice asks again with a short question instead of the whole
    // listing.
    std::string question = MenuListing(x, y, items) + "Choose an item number (Enter to dismiss): ";
    std::string line;
    for (;;) {
        if (!ask(question, line)) return 0;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.empty()) return 0;
        char* end = nullptr;
        long wanted = std::strtol(line.c_str(), &end, 10);
        const MenuItemView* picked = nullptr;
        long number = 0;
        // The whole line must be a number. Items are counted as in MenuListing, without
        // separators, so the number of a greyed item is recognised and gets its own reply below.
        if (end != line.c_str() && *end == '\0')
            for (const auto& item : items)
                if (!item.separator && ++number == wanted) picked = &item;
        if (!picked)
            question = "No such item.\nChoose an item number (Enter to dismiss): ";
        else if (!picked->enabled)
            question = "That item is unavailable.\nChoose an item number (Enter to dismiss): ";
        else
            return picked->id;
    }
}

}  // namespace

std::string JsonString(std::wstring_view text) {
    std::string utf8 = ToUtf8(text);
    std::string out = "\"";
    // The unsigned type matters: as negative chars, the bytes of multi-byte UTF-8 sequences would
    // pass the test for control characters below and be escaped.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += "\"";
    return out;
}

void SetUiObserver(UiObserver tell) {
    observer.store(tell);
}

// The pointer is not owned. ShowBox and UiTrackMenu call through it without a lock, so the object
// must outlive any box or menu still open on another thread; null returns to the other outlets.
void SetDesktopUi(DesktopUi* desktop) {
    desktopUi.store(desktop);
}

namespace {

// Shows the box and returns the button that closed it.
int ShowBox(std::wstring_view caption, std::wstring_view text, UINT flags) {
    const char* log = UiLogPath();
    // On a desktop the line is written as the box goes up, and the box waits for its button.
    if (log)
        AppendUiLog(log, "{\"kind\":\"box\",\"caption\":" + JsonString(caption) + ",\"text\":" + JsonString(text) +
                             ",\"flags\":" + std::to_string(flags) + "}\n");
    if (DesktopUi* desktop = desktopUi.load()) return desktop->ShowBox(caption, text, flags);
    // With a log and no desktop the box counts as confirmed at once.
    if (log) return kIdOk;
    // Held until the user has answered, so that another thread's box or menu cannot mix with this
    // one or take its input.
    std::lock_guard<std::mutex> hold(ScreenLock());
    std::string body = ToUtf8(text);
    std::string box = "\n==== " + ToUtf8(caption) + " ====\n" + body + "\n[ OK ]  (press Enter)";
    std::string ignored;
    if (console::Attached()) {
        console::Ask(box, ignored);
        return kIdOk;
    }
    Terminal tty;
    if (!tty.Usable()) {
        std::string line = "[" + ToUtf8(caption) + "] " + body + "\n";
        Terminal::WriteAll(2, line);
        return kIdOk;
    }
    tty.Write(box);
    // The result does not matter: end of input closes the box just as Enter does.
    tty.ReadLine(ignored);
    return kIdOk;
}

}  // namespace

int UiShowBox(std::wstring_view caption, std::wstring_view text, UINT flags) {
    int answer = ShowBox(caption, text, flags);
    // The observer hears of the box only after it has closed, whereas the log line is written
    // before it goes up.
    Tell({UiEvent::Kind::Box, std::wstring(caption), std::wstring(text), static_cast<UINT_PTR>(answer)});
    return answer;
}

void UiLogProgress(std::wstring_view what, uint64_t done, uint64_t total, std::wstring_view text) {
    if (const char* log = UiLogPath())
        AppendUiLog(log, "{\"kind\":\"progress\",\"what\":" + JsonString(what) + ",\"done\":" + std::to_string(done) +
                             ",\"total\":" + std::to_string(total) + ",\"text\":" + JsonString(text) + "}\n");
}

UINT_PTR UiTrackMenu(int x, int y, const std::vector<MenuItemView>& items) {
    const char* log = UiLogPath();
    UINT_PTR answer = 0;
    DesktopUi* desktop = desktopUi.load();
    if (NextScriptedAnswer(answer)) {
        // Checked before the desktop sees it, so a script cannot pick a greyed or missing item.
        // The desktop gets a pointer even for 0, which tells a scripted dismissal from no script
        // (nullptr), and its return value is the final answer.
        answer = Choosable(items, answer);
        if (desktop) answer = desktop->TrackMenu(x, y, items, &answer);
    } else if (desktop) {
        answer = desktop->TrackMenu(x, y, items, nullptr);
    } else if (!log) {
        // Reached only without script, desktop and log; with a log alone the answer stays 0. The
        // console is preferred to the terminal, as in ShowBox.
        std::lock_guard<std::mutex> hold(ScreenLock());
        Terminal tty;
        if (console::Attached()) {
            answer = AskForItem([](const std::string& q, std::string& line) { return console::Ask(q, line); }, x, y,
                                items);
        } else if (tty.Usable()) {
            answer = AskForItem(
                [&tty](const std::string& q, std::string& line) {
                    tty.Write(q);
                    return tty.ReadLine(line);
                },
                x, y, items);
        } else {
            Terminal::WriteAll(2, MenuListing(x, y, items) + "(no terminal to ask: menu dismissed)\n");
        }
    }
    // Unlike a box, a menu is logged after it closes, because its line includes the answer.
    if (log) {
        std::string line = "{\"kind\":\"menu\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"items\":[";
        bool first = true;
        for (const auto& item : items) {
            if (!first) line += ",";
            first = false;
            if (item.separator) {
                line += "{\"separator\":true}";
                continue;
            }
            line += "{\"id\":" + std::to_string(item.id) + ",\"text\":" + JsonString(item.text) +
                    ",\"enabled\":" + (item.enabled ? "true" : "false") + "}";
        }
        line += "],\"answer\":" + std::to_string(answer) + "}\n";
        AppendUiLog(log, line);
    }
    // Stays empty when the menu was dismissed.
    std::wstring chosen;
    for (const auto& item : items)
        if (answer && !item.separator && item.id == answer) chosen = item.text;
    Tell({UiEvent::Kind::Menu, L"", chosen, answer});
    return answer;
}

}  // namespace ce::user
