// A multi-piece search: an Aho-Corasick automaton over the pieces' normal
// forms, whose finds are then checked with each piece's own comparison.
// Reading the text costs one table step a character, so a long link costs
// no more per character than a short one, whatever it holds.
#include "sites/piece_search.h"

#include "diag/diag_log.h"
#include "sites/classify_link.h"

#include <algorithm>
#include <cwchar>
#include <deque>

namespace {

// The form every comparison agrees on: a text matches a piece only where
// their normal forms are equal. Non-ASCII characters match no piece.
WCHAR Normal(WCHAR c) {
    if (c >= L'A' && c <= L'Z')
        return static_cast<WCHAR>(c - L'A' + L'a');
    if (c >= L'0' && c <= L'9')
        return L'#';
    if (c == L'~')
        return L'.';
    return c;
}

}  // namespace

size_t PieceSearch::Add(const WCHAR* piece, PieceMatch match) {
    for (size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].match == match && std::wcscmp(pieces_[i].text, piece) == 0)
            return i;
    }
    if (pieces_.size() == Capacity) {
        LogError("ERROR - more than %u link pieces, the rest never match", static_cast<unsigned>(Capacity));
        return Capacity;
    }
    pieces_.push_back({piece, std::wcslen(piece), match});
    return pieces_.size() - 1;
}

uint32_t PieceSearch::NormalFormOf(const std::wstring& normal) {
    for (uint32_t i = 0; i < normalForms_.size(); ++i) {
        if (normalForms_[i] == normal)
            return i;
    }
    normalForms_.push_back(normal);
    piecesOfForm_.emplace_back();
    return static_cast<uint32_t>(normalForms_.size() - 1);
}

void PieceSearch::Build() {
    for (uint32_t i = 0; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i];
        if (piece.length == 0) {
            // An empty piece is in every text this search is asked about
            // (never an empty one), as the single-piece searches have it.
            alwaysFound_.set(i);
            continue;
        }
        std::wstring normal;
        for (size_t k = 0; k < piece.length; ++k)
            normal += Normal(piece.text[k]);
        piecesOfForm_[NormalFormOf(normal)].push_back(i);
    }
    uint8_t classOfNormal[128] = {};
    for (const std::wstring& form : normalForms_) {
        for (WCHAR c : form) {
            if (c < 128 && classOfNormal[c] == 0)
                classOfNormal[c] = static_cast<uint8_t>(classCount_++);
        }
    }
    for (WCHAR c = 0; c < 128; ++c)
        classOf_[c] = classOfNormal[Normal(c)];

    // The trie of the normal forms (a form with a non-ASCII character can
    // never be found and gets no path), then the failure links breadth first.
    const uint32_t classes = classCount_;
    std::vector<std::vector<int32_t>> next(1, std::vector<int32_t>(classes, -1));
    std::vector<std::vector<uint32_t>> ends(1);
    for (uint32_t f = 0; f < normalForms_.size(); ++f) {
        const std::wstring& form = normalForms_[f];
        bool reachable = true;
        for (WCHAR c : form)
            reachable = reachable && c < 128;
        if (!reachable)
            continue;
        uint32_t state = 0;
        for (WCHAR c : form) {
            const uint8_t cls = classOfNormal[c];
            if (next[state][cls] < 0) {
                next[state][cls] = static_cast<int32_t>(next.size());
                next.emplace_back(classes, -1);
                ends.emplace_back();
            }
            state = static_cast<uint32_t>(next[state][cls]);
        }
        ends[state].push_back(f);
    }
    const size_t states = next.size();
    std::vector<uint32_t> fail(states, 0);
    std::deque<uint32_t> queue;
    for (uint32_t cls = 0; cls < classes; ++cls) {
        if (next[0][cls] < 0) {
            next[0][cls] = 0;
        } else {
            fail[next[0][cls]] = 0;
            queue.push_back(static_cast<uint32_t>(next[0][cls]));
        }
    }
    while (!queue.empty()) {
        const uint32_t state = queue.front();
        queue.pop_front();
        const std::vector<uint32_t>& inherited = ends[fail[state]];
        ends[state].insert(ends[state].end(), inherited.begin(), inherited.end());
        for (uint32_t cls = 0; cls < classes; ++cls) {
            const int32_t child = next[state][cls];
            if (child < 0) {
                next[state][cls] = next[fail[state]][cls];
            } else {
                fail[child] = static_cast<uint32_t>(next[fail[state]][cls]);
                queue.push_back(static_cast<uint32_t>(child));
            }
        }
    }

    // Numbering: states that end a form first, so that one comparison of
    // the current row tells whether anything ended.
    std::vector<uint32_t> number(states);
    uint32_t counted = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t s = 0; s < states; ++s) {
            if (ends[s].empty() == (pass == 1))
                number[s] = counted++;
        }
    }
    moves_.assign(states * classes, 0);
    formsEndingAt_.assign(states, {});
    endingRows_ = 0;
    for (size_t s = 0; s < states; ++s) {
        for (uint32_t cls = 0; cls < classes; ++cls)
            moves_[number[s] * classes + cls] = number[static_cast<size_t>(next[s][cls])] * classes;
        formsEndingAt_[number[s]] = ends[s];
        if (!ends[s].empty())
            endingRows_ = std::max(endingRows_, (number[s] + 1) * classes);
    }
    start_ = number[0] * classes;
    for (const std::wstring& form : normalForms_)
        longestForm_ = std::max(longestForm_, form.size());
}

bool PieceSearch::Occurs(const Piece& piece, const WCHAR* at) const {
    switch (piece.match) {
    case PieceMatch::Exact:
        return std::wmemcmp(at, piece.text, piece.length) == 0;
    case PieceMatch::Pattern:
        return MatchPatternAt(at, piece.text, piece.length);
    case PieceMatch::NoCase:
        return StartsWithNoCase(at, piece.text, piece.length);
    }
    return false;
}

void PieceSearch::Ended(uint32_t row, const WCHAR* text, size_t end, Found& found) const {
    // Normal forms end at `end`: compare each of their pieces where it starts.
    for (uint32_t form : formsEndingAt_[row / classCount_]) {
        const WCHAR* at = text + end + 1 - normalForms_[form].size();
        for (uint32_t p : piecesOfForm_[form]) {
            if (!found.test(p) && Occurs(pieces_[p], at))
                found.set(p);
        }
    }
}

PieceSearch::Found PieceSearch::Scan(const WCHAR* text, size_t length) const {
    Found found = alwaysFound_;
    const uint32_t* moves = moves_.data();
    const auto step = [this, moves](uint32_t row, WCHAR c) { return moves[row + (c < 128 ? classOf_[c] : 0)]; };

    // Each character's step waits for the one before; four stretches of a
    // long text read side by side keep the processor busy. A stretch starts
    // early by a form's length less one, so that every form ending in it is
    // seen; what the overlap finds twice is set twice.
    constexpr size_t kLanes = 4;
    const size_t overlap = longestForm_ > 0 ? longestForm_ - 1 : 0;
    if (length >= kLanes * 2 * (overlap + 1)) {
        const size_t stretch = length / kLanes;
        size_t at[kLanes];
        uint32_t row[kLanes];
        for (size_t k = 0; k < kLanes; ++k) {
            at[k] = k == 0 ? 0 : k * stretch - overlap;
            row[k] = start_;
        }
        const size_t common = stretch;  // every lane reads at least this many
        for (size_t i = 0; i < common; ++i) {
            bool ended = false;
            for (size_t k = 0; k < kLanes; ++k) {
                row[k] = step(row[k], text[at[k] + i]);
                ended |= row[k] < endingRows_;
            }
            if (ended) {
                for (size_t k = 0; k < kLanes; ++k) {
                    if (row[k] < endingRows_)
                        Ended(row[k], text, at[k] + i, found);
                }
            }
        }
        // Lanes 1 to 3 began `overlap` early and still owe that much of
        // their stretch; the last lane also takes the rest of the text.
        for (size_t k = 1; k < kLanes; ++k) {
            const size_t end = k + 1 == kLanes ? length : (k + 1) * stretch;
            for (size_t i = at[k] + common; i < end; ++i) {
                row[k] = step(row[k], text[i]);
                if (row[k] < endingRows_)
                    Ended(row[k], text, i, found);
            }
        }
        return found;
    }
    uint32_t row = start_;
    for (size_t i = 0; i < length; ++i) {
        row = step(row, text[i]);
        if (row < endingRows_)
            Ended(row, text, i, found);
    }
    return found;
}
