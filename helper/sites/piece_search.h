// Finding which of a fixed set of pieces occur in a text, in one pass over
// the text whatever the number of pieces: the link classifier asks dozens of
// "does the link contain ..." questions on every navigation.
#pragma once
#include <ce/windef.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a piece is compared with the text.
enum class PieceMatch {
    Exact,    // character for character, as wcsstr
    Pattern,  // as FindPattern: "#" takes a digit, "." also takes "~"
    NoCase,   // as FindNoCase: ASCII letters without regard to case
};

class PieceSearch {
public:
    static constexpr size_t Capacity = 256;
    using Found = std::bitset<Capacity>;

    // Adds a piece (kept by pointer: a text that outlives the search) and
    // gives its number; the same text and match get the same number. Only
    // before Build. Past Capacity pieces it gives Capacity, never found.
    size_t Add(const WCHAR* piece, PieceMatch match);
    // Prepares the search; after it, Scan only reads, from any thread.
    void Build();
    // The pieces that occur in the `length` characters of `text`, by number.
    Found Scan(const WCHAR* text, size_t length) const;
    // Whether piece `number` (from Add) is among `found`.
    static bool Has(const Found& found, size_t number) { return number < Capacity && found[number]; }

private:
    struct Piece {
        const WCHAR* text;
        size_t length;
        PieceMatch match;
    };
    bool Occurs(const Piece& piece, const WCHAR* at) const;
    // Records the pieces of the forms that end at text[end] on `row`.
    void Ended(uint32_t row, const WCHAR* text, size_t end, Found& found) const;
    uint32_t NormalFormOf(const std::wstring& normal);

    std::vector<Piece> pieces_;
    // Pieces that read alike once letters are folded, digits made "#" and
    // "~" made "." share one normal form; the automaton finds normal forms,
    // then each of their pieces is compared where one ends.
    std::vector<std::wstring> normalForms_;
    std::vector<std::vector<uint32_t>> piecesOfForm_;
    size_t longestForm_ = 0;
    Found alwaysFound_;
    // Character classes: every character a normal form holds has its own,
    // everything else shares class 0.
    uint8_t classOf_[128] = {};
    uint32_t classCount_ = 1;
    // The automaton's moves: row r (of classCount_ entries) is state r / classCount_,
    // entries are the next state's row. States that end a normal form come first.
    std::vector<uint32_t> moves_;
    uint32_t start_ = 0;
    uint32_t endingRows_ = 0;  // rows below this end at least one normal form
    std::vector<std::vector<uint32_t>> formsEndingAt_;  // by state
};
