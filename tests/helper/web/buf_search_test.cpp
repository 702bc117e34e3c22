// Buffer search: the marked piece of a text, the "@" flags, chunked
// accumulation, the trace lines, and picking one of several alternatives.
#include "web/buf_search.h"

#include "diag/alloc_retry.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SearchCase {
    const char* text;
    const char* prefix;   // null: missing
    const char* postfix;  // null: missing
    const char* piece;    // null: nothing found
};

const SearchCase searchCases[] = {
    {"abc<X>def</X>ghi", "<X>", "</X>", "def"},
    {"abc<X>def</X>ghi", "@<X>", "</X>", "<X>def"},
    {"abc<X>def</X>ghi", "<X>", "@</X>", "def</X>"},
    {"abc<X>def</X>ghi", "@<X>", "@</X>", "<X>def</X>"},
    {"a}b{c}", "{", "}", "c"},
    {"<b>1<b>2</b>", "<b>", "</b>", "1<b>2"},
    {"abc<X>def", nullptr, "<X>", "abc"},
    {"abc<X>def", "<X>", nullptr, "def"},
    {"abc<X>def", "@<X>", nullptr, "<X>def"},
    {"abc<X>def", nullptr, nullptr, "abc<X>def"},
    {"src=a;", "Src=", ";", nullptr},
    {"abc", "<X>", "c", nullptr},
    {"a<X>b", "<X>", "</X>", nullptr},
    {"abc", "", "c", "ab"},
    {"abc", "a", "", ""},
    {"abc", "@a", "", "a"},
    {"abc", "@", "@", ""},
    {"aab<X<X>d</</X>e", "<X>", "</X>", "d</"},
    {"<X<X<X>>", "@<X>", "@>", "<X>>"},
};

TEST(BufSearch2Test, MarkedPieces) {
    for (const SearchCase& c : searchCases) {
        SCOPED_TRACE(testing::Message() << c.text << " prefix " << (c.prefix ? c.prefix : "NULL") << " postfix "
                                        << (c.postfix ? c.postfix : "NULL"));
        const std::string original = c.text;
        HeapPtr<char> piece(BufSearch2(c.text, c.prefix, c.postfix));
        if (c.piece)
            EXPECT_STREQ(piece.get(), c.piece);
        else
            EXPECT_EQ(piece.get(), nullptr);
        EXPECT_EQ(original, c.text);
    }
}

TEST(BufSearchTest, WholeTextInOneChunkGivesTheSamePieces) {
    for (const SearchCase& c : searchCases) {
        if (!c.prefix || !c.postfix)
            continue;
        SCOPED_TRACE(testing::Message() << c.text << " prefix " << c.prefix << " postfix " << c.postfix);
        PageText gathered;
        HeapPtr<char> piece(BufSearch(c.text, &gathered, c.prefix, c.postfix));
        if (c.piece)
            EXPECT_STREQ(piece.get(), c.piece);
        else
            EXPECT_EQ(piece.get(), nullptr);
        EXPECT_STREQ(gathered.text, c.text);
    }
}

// Split at every byte, then fed a byte at a time: every marker straddles a
// chunk border somewhere, and the piece is still the one the whole text gives.
TEST(BufSearchTest, EverySplitGivesThePieceOfTheWholeText) {
    for (const SearchCase& c : searchCases) {
        if (!c.prefix || !c.postfix)
            continue;
        const std::string text = c.text;
        for (size_t split = 0; split <= text.size() + 1; ++split) {
            SCOPED_TRACE(testing::Message() << c.text << " prefix " << c.prefix << " postfix " << c.postfix
                                            << (split > text.size() ? " byte by byte" : " split at ") << split);
            std::vector<std::string> chunks;
            if (split > text.size()) {
                for (char byte : text)
                    chunks.emplace_back(1, byte);
            } else {
                chunks = {text.substr(0, split), text.substr(split)};
            }
            PageText gathered;
            HeapPtr<char> piece;
            for (const std::string& chunk : chunks) {
                piece.reset(BufSearch(chunk.c_str(), &gathered, c.prefix, c.postfix));
                if (piece)
                    break;
            }
            if (c.piece)
                EXPECT_STREQ(piece.get(), c.piece);
            else
                EXPECT_EQ(piece.get(), nullptr);
        }
    }
}

TEST(BufSearchTest, MarkerSplitAcrossChunks) {
    PageText gathered;
    EXPECT_EQ(BufSearch("xx<a", &gathered, "<a", ">"), nullptr);
    EXPECT_STREQ(gathered.text, "xx<a");
    HeapPtr<char> piece(BufSearch("bc>yy", &gathered, "<a", ">"));
    EXPECT_STREQ(piece.get(), "bc");
    EXPECT_STREQ(gathered.text, "xx<abc>yy");
}

TEST(BufSearchTest, MissingMarkerOnlyAccumulates) {
    PageText gathered;
    EXPECT_EQ(BufSearch("<a>1</a>", &gathered, nullptr, "</a>"), nullptr);
    EXPECT_EQ(BufSearch("tail", &gathered, "<a>", nullptr), nullptr);
    EXPECT_STREQ(gathered.text, "<a>1</a>tail");
}

TEST(BufSearchTest, ChunkEndsAtItsFirstNul) {
    const char chunk[] = "ab\0cd";
    PageText gathered;
    EXPECT_EQ(BufSearch(chunk, &gathered, nullptr, nullptr), nullptr);
    EXPECT_STREQ(gathered.text, "ab");
}

TEST(BufSearchTest, TraceLinesShowTheMarkersAsPassed) {
    ombrix::test::TempDevice device;
    device.makeDir("\\My Documents");
    PageText gathered;
    HeapPtr<char> first(BufSearch("x", &gathered, "@<a", nullptr));
    HeapPtr<char> second(BufSearch2("x", nullptr, "@</a>|\""));
    const std::string log = device.readFile("\\My Documents\\diag.txt");
    EXPECT_NE(log.find(" - BufSearch: prefix <@<a>, postfix <NULL>\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" - BufSearch2: prefix <NULL>, postfix <@</a>|\">\r\n"), std::string::npos) << log;
}

TEST(NthAlternativeTest, Entries) {
    struct Case {
        const char* list;
        int n;
        const char* entry;  // null: nothing
    } const cases[] = {
        {"a|b|c", 1, "a"}, {"a|b|c", 2, "b"}, {"a|b|c", 3, "c"}, {"a|b|c", 4, nullptr},
        {"a|b|c", 0, nullptr}, {"a|b|c", -1, nullptr}, {"a||c", 2, ""}, {"a|", 2, ""},
        {"abc", 1, "abc"}, {"abc", 2, nullptr}, {"", 1, ""}, {nullptr, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.list ? c.list : "NULL") << " n " << c.n);
        HeapPtr<char> entry(NthAlternative(c.list, "|", c.n));
        if (c.entry)
            EXPECT_STREQ(entry.get(), c.entry);
        else
            EXPECT_EQ(entry.get(), nullptr);
    }
}

}  // namespace
