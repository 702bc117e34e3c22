// What a page family of the site simulator writes: the replies of its hosts.
//
// Each family (youtube_pages.cpp, table_pages.cpp, ...) is one file with an
// AddPages function and one PagesRegistrar beside it; the simulator library
// is an object library, so every family linked in is registered without a
// list to edit.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ombrix::sim {

// One HTTP answer.
struct Reply {
    int status = 200;
    std::string contentType = "text/html";
    std::string body;
    std::string location;  // for redirects
    bool stream = false;   // the clip of a stream host

    static Reply Html(std::string body);
    static Reply Text(std::string contentType, std::string body);
    // A redirect (301, 302, 303 or 307) to `location`, absolute or relative.
    static Reply Redirect(int status, std::string location);
    // The simulator's FLV clip.
    static Reply Stream();
    static Reply NotFound();
};

// Answers a request target (path and query, exactly as the client sent it).
using Handler = std::function<Reply(const std::string& target)>;

// The simulated hosts and their pages.
class Routes {
public:
    // Requests to `host` whose target begins with `prefix` go to `handler`;
    // of several matching routes the one added first answers.
    void add(const std::string& host, const std::string& prefix, Handler handler);
    // Every target on `host` that no other route of it takes answers with the clip.
    void addStreamHost(const std::string& host);
    Reply answer(const std::string& host, const std::string& target) const;
    std::vector<std::string> hosts() const;
    // The hosts added with addStreamHost, sorted.
    std::vector<std::string> streamHosts() const;

private:
    struct Route {
        std::string host;
        std::string prefix;
        Handler handler;
    };
    std::vector<Route> routes_;
    std::vector<std::string> streamHosts_;
};

using AddPages = void (*)(Routes&);

// Registers a page family when its file is linked in.
struct PagesRegistrar {
    explicit PagesRegistrar(AddPages add);
};

// Every registered family, in no particular order.
const std::vector<AddPages>& RegisteredPages();

// The value of `name` in the query of `target` ("" when absent), as sent.
std::string QueryValue(const std::string& target, const std::string& name);

// True when `target` begins with `prefix`.
bool StartsWith(const std::string& target, const std::string& prefix);

}  // namespace ombrix::sim
