// Stand-ins for the site resolvers: they record each call; for "Save video"
// they hand back a stream address when the link asks for one ("found").
#include "resolver_stand_ins.h"

#include "sites/resolvers.h"

#include <cwchar>
#include <mutex>

namespace {
// Takes the place of the site resolvers: each function passes its site kind and arguments to
// Record, which appends them to one list under a lock, and tests read that list through
// ResolverCalls. The list belongs to the whole process and is never cleared, so counts run on from
// one test to the next.
std::mutex callsLock;
std::vector<ResolverCall> calls;

void Record(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice) {
    {
        std::lock_guard<std::mutex> guard(callsLock);
        calls.push_back({kind, link, choice});
    }
    // In the other cases result is left as it came, which stands for a resolver that found
    // nothing.
    if (choice == ChoiceSave && std::wcsstr(link, L"found")) StoreStreamAddress(result, kStandInStream);
}
}  // namespace

std::vector<ResolverCall> ResolverCalls() {
    // The copy is made under the lock, so a test can read it while other threads still record.
    std::lock_guard<std::mutex> guard(callsLock);
    return calls;
}

void ResolveYoutube(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record(KindYoutube, link, result, choice);
}
void ResolveGoogleVideo(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record(KindGoogleVideo, link, result, choice);
}
void ResolveStage6(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record(KindStage6, link, result, choice);
}
void ResolveCrunchyroll(LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record(KindCrunchyroll, link, result, choice);
}
void ResolveTvlinks(LPCWSTR link, WCHAR* result, MenuChoice choice, LoadPageLink) {
    Record(KindTvlinks, link, result, choice);
}
void ResolveTableSite(SiteKind kind, LPCWSTR link, WCHAR* result, MenuChoice choice) {
    Record(kind, link, result, choice);
}
