// The link classifier per link, against a plain scan of the same link for
// the pieces the classifier looks for (one wcsstr each): a typical link,
// an ordinary long one and long ones built to be hard. Prints, after the
// usual table, one line per link: classifier time, scan time, their ratio.
#include "sites/classify_link.h"
#include "sites/site_hosts.h"
#include "sites/site_table.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// Each link is measured twice, as "classify/" plus its name and as "scan/" plus its name, and the
// two timings are joined again by those strings at the end. Links() and Pieces() build their lists
// on first use and keep them in statics, so the text pointers given to the benchmarks stay valid
// while they run. Recorder prints the usual table and stores each time, and main reads that store
// only after the run has finished. A name changed at registration must change in the closing loop
// too.
constexpr size_t kLong = LinkCapacity - 1;

std::wstring Repeated(const std::wstring& unit, const std::wstring& head = L"http://") {
    std::wstring link = head;
    while (link.size() < kLong)
        link += unit;
    link.resize(kLong);
    return link;
}

// The name becomes part of two benchmark names and of the lookup keys, so no two links may share
// one.
struct Link {
    const char* name;
    std::wstring text;
};

const std::vector<Link>& Links() {
    static const std::vector<Link> links = [] {
        std::wstring query = L"http://www.example.com/search/results?q=";
        for (int i = 0; query.size() < kLong; ++i)
            query += L"term" + std::to_wstring(i) + L"+and+more&page=" + std::to_wstring(i % 7) + L"&";
        query.resize(kLong);
        std::wstring random = L"http://";
        // The fixed seed gives the same "random" link on every run, which keeps results
        // comparable. Unsigned wrap-around is part of the generator, and % 95 keeps each character
        // between space and tilde: the first step gives 1103527590, whose upper half is 16838, and
        // 16838 % 95 = 23 makes the character '7'.
        unsigned seed = 1;
        while (random.size() < kLong) {
            seed = seed * 1103515245u + 12345u;
            random += static_cast<WCHAR>(L' ' + (seed >> 16) % 95);
        }
        return std::vector<Link>{
            {"typical (38)", L"http://www.youtube.com/watch?v=abc1234"},
            {"typical, no site (38)", L"http://www.example.org/news/today.html"},
            {"ordinary (1399)", query},
            {"one letter (1399)", Repeated(L"a")},
            {"random (1399)", random},
            {"near misses (1399)", Repeated(L"www.skweezer.ne/video~google~com/videoplay?docid")},
            {"dots and tildes (1399)", Repeated(L"~.")},
            {"digits (1399)", Repeated(L"/ug12")},
            {"proxied hosts (1399)", Repeated(L"WWW.SKWEEZER.NET/s.aspx/-/www~tv-links~co~uk/vide/",
                                              L"http://x")},
        };
    }();
    return links;
}

// The pieces a plain scan looks for: the named sites' words and each table
// row's host, as literal text.
const std::vector<std::wstring>& Pieces() {
    static const std::vector<std::wstring> pieces = [] {
        using namespace SiteHosts;
        std::vector<std::wstring> list = {youtubeDomain.wide,   mobetubeDomain.wide, skweezerHost.wide,
                                          L"/watch?v=",         L"/cthru?",          googleVideoHost.wide,
                                          stage6WebHost.wide,   L"/video/",          tvlinksWebHost.wide,
                                          crunchyrollDomain.wide};
        for (size_t i = 0; i < SiteTableCount; ++i) {
            const std::wstring host = SiteTable[i].hostPattern;
            // The comparison covers the rows added so far as well as the named sites, so a host
            // that several rows share is scanned for once.
            bool known = false;
            for (const std::wstring& piece : list)
                known = known || piece == host;
            if (!known)
                list.push_back(host);
        }
        return list;
    }();
    return pieces;
}

void Classifier(benchmark::State& state, const std::wstring* link) {
    // Allocated once outside the timed loop, so that only the classifier's own work is measured.
    std::vector<WCHAR> workingCopy(LinkCapacity);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClassifyLink(link->c_str(), workingCopy.data()));
}

void PlainScan(benchmark::State& state, const std::wstring* link) {
    for (auto _ : state) {
        int found = 0;
        // The scan goes through all pieces even after a match, so its cost doesn't drop when an
        // early piece is found.
        for (const std::wstring& piece : Pieces())
            found += std::wcsstr(link->c_str(), piece.c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

// Keeps each run's time per iteration, by name, besides printing it.
class Recorder : public benchmark::ConsoleReporter {
public:
    // Runs that share a name overwrite each other, so the last one reported is kept.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Link& link : Links()) {
        benchmark::RegisterBenchmark((std::string("classify/") + link.name).c_str(), Classifier, &link.text);
        benchmark::RegisterBenchmark((std::string("scan/") + link.name).c_str(), PlainScan, &link.text);
    }
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    std::printf("\nclassifier per link against a plain scan for %zu pieces (aim: at most 0.3 us typical, 3 us long)\n",
                Pieces().size());
    for (const Link& link : Links()) {
        // A benchmark that didn't run, for example one left out by a filter flag, has no entry;
        // operator[] then yields 0 and the check below skips the link instead of dividing by zero.
        const double classify = recorder.nanoseconds[std::string("classify/") + link.name];
        const double scan = recorder.nanoseconds[std::string("scan/") + link.name];
        if (classify > 0 && scan > 0)
            std::printf("  %-24s classifier %8.3f us   scan %8.3f us   classifier / scan %6.2fx\n", link.name,
                        classify / 1000, scan / 1000, classify / scan);
    }
    benchmark::Shutdown();
    return 0;
}
