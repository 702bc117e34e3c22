// The registration script processor (registry_script.h).
#include "browser/registry_script.h"

#include <cwctype>
#include <vector>

namespace {

// One owning registry key handle.
class ScriptKey {
public:
    // Takes ownership of an already opened handle. The predefined roots are never wrapped in it,
    // only keys that RunKey opened.
    explicit ScriptKey(HKEY key) : key_(key) {}
    ~ScriptKey() {
        if (key_) RegCloseKey(key_);
    }
    // A copy would close the same handle a second time, so copying is ruled out.
    ScriptKey(const ScriptKey&) = delete;
    ScriptKey& operator=(const ScriptKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

// The quoted flag keeps data apart from syntax: 'val' or '}' in quotes is plain text, while the
// bare word is a keyword or brace. The quotes themselves are not in the text.
struct Token {
    std::wstring text;
    bool quoted = false;
    // True for an unquoted word equal to `word`, ignoring letter case.
    bool Is(std::wstring_view word) const {
        if (quoted || text.size() != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(word[i]))) {
                return false;
            }
        }
        return true;
    }
};

// Splits the script into words, quoted texts and "="; a word "{" or "}"
// opens or closes a block, so braces stand apart while a GUID key name such
// as {93AFDD66-...} stays one word. False on an unclosed quote.
bool Tokenize(std::wstring_view script, std::vector<Token>* tokens) {
    size_t i = 0;
    while (i < script.size()) {
        wchar_t c = script[i];
        if (std::iswspace(static_cast<wint_t>(c))) {
            ++i;
        } else if (c == L'=') {
            tokens->push_back({L"=", false});
            ++i;
        } else if (c == L'\'') {
            std::wstring text;
            ++i;
            for (;;) {
                if (i >= script.size()) return false;
                // A doubled quote yields one quote and the text goes on; a single one ends it. So
                // 'it''s' becomes the one token it's.
                if (script[i] == L'\'') {
                    if (i + 1 < script.size() && script[i + 1] == L'\'') {
                        text += L'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += script[i++];
            }
            // Pushed even when empty, so '' on its own gives an empty text and not a missing
            // token.
            tokens->push_back({std::move(text), true});
        } else {
            size_t start = i;
            // Blanks are optional around "=" and quotes, since both end a word: A=s'x' gives A, =,
            // s and the quoted x.
            while (i < script.size() && !std::iswspace(static_cast<wint_t>(script[i])) && script[i] != L'=' &&
                   script[i] != L'\'') {
                ++i;
            }
            tokens->push_back({std::wstring(script.substr(start, i - start)), false});
        }
    }
    return true;
}

// Parses and executes in one pass: each key or value is written as soon as its tokens are read.
// All methods share the cursor pos_, which only moves forward, and nested blocks are handled by
// RunKeys and RunKey calling each other.
class ScriptRunner {
public:
    explicit ScriptRunner(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    HRESULT Run() {
        // Several root blocks may follow one another; a script without tokens succeeds and writes
        // nothing.
        while (pos_ < tokens_.size()) {
            HKEY root = RootKey(tokens_[pos_]);
            if (!root) return E_FAIL;
            ++pos_;
            if (!Expect(L"{")) return E_FAIL;
            HRESULT hr = RunKeys(root);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

private:
    static HKEY RootKey(const Token& t) {
        if (t.Is(L"HKCR") || t.Is(L"HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
        if (t.Is(L"HKLM") || t.Is(L"HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
        if (t.Is(L"HKCU") || t.Is(L"HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
        return nullptr;
    }

    // Moves the cursor only on a match, so a failed test consumes nothing.
    bool Expect(std::wstring_view mark) {
        if (pos_ >= tokens_.size() || !tokens_[pos_].Is(mark)) return false;
        ++pos_;
        return true;
    }

    // Reads "= s 'text'" into *text.
    bool ReadStringValue(std::wstring* text) {
        // The mark s is the only value type accepted; a different one makes the script malformed.
        if (!Expect(L"=") || !Expect(L"s") || pos_ >= tokens_.size()) return false;
        *text = tokens_[pos_++].text;
        return true;
    }

    // A null name sets the key's default value. The size is in bytes and includes the terminator:
    // "Both" takes (4 + 1) * 2 = 10.
    static HRESULT SetString(HKEY key, LPCWSTR name, const std::wstring& text) {
        LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
        return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
    }

    // Runs the keys and values of one block up to its closing brace.
    HRESULT RunKeys(HKEY parent) {
        for (;;) {
            // The tokens ran out before the closing brace, so the block is incomplete.
            if (pos_ >= tokens_.size()) return E_FAIL;
            if (tokens_[pos_].Is(L"}")) {
                ++pos_;
                return S_OK;
            }
            HRESULT hr = tokens_[pos_].Is(L"val") ? RunValue(parent) : RunKey(parent);
            if (FAILED(hr)) return hr;
        }
    }

    HRESULT RunValue(HKEY key) {
        ++pos_;
        if (pos_ >= tokens_.size()) return E_FAIL;
        std::wstring name = tokens_[pos_++].text;
        std::wstring text;
        if (!ReadStringValue(&text)) return E_FAIL;
        return SetString(key, name.c_str(), text);
    }

    // Handles one key: optional prefix, name, optional default value, optional block. RunKeys has
    // already checked that a token is there.
    HRESULT RunKey(HKEY parent) {
        bool forceRemove = false;
        if (tokens_[pos_].Is(L"ForceRemove")) {
            forceRemove = true;
            ++pos_;
        } else if (tokens_[pos_].Is(L"NoRemove")) {
            ++pos_;
        }
        if (pos_ >= tokens_.size() || (!tokens_[pos_].quoted && (tokens_[pos_].Is(L"{") || tokens_[pos_].Is(L"}") ||
                                                                 tokens_[pos_].Is(L"=")))) {
            return E_FAIL;
        }
        std::wstring name = tokens_[pos_++].text;
        if (forceRemove) {
            LONG rc = RegDeleteKeyW(parent, name.c_str());
            // A key that does not exist yet is fine, as on a first registration; other failures
            // stop the script.
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
        }
        HKEY opened = nullptr;
        // Opens the key if it exists, keeping its present values and subkeys, and creates it
        // otherwise.
        LONG rc = RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        // Closes the key on each return below. It stays open while the nested block runs, because
        // that block's entries are created under it.
        ScriptKey key(opened);
        if (pos_ < tokens_.size() && tokens_[pos_].Is(L"=")) {
            std::wstring text;
            if (!ReadStringValue(&text)) return E_FAIL;
            HRESULT hr = SetString(key.get(), nullptr, text);
            if (FAILED(hr)) return hr;
        }
        // Without a block the key is complete, and the next token belongs to the enclosing block.
        if (pos_ < tokens_.size() && tokens_[pos_].Is(L"{")) {
            ++pos_;
            return RunKeys(key.get());
        }
        return S_OK;
    }

    std::vector<Token> tokens_;
    // Index of the next unread token.
    size_t pos_ = 0;
};

// The script with "%MODULE%" replaced by the path, quotes doubled so that
// the path stays one quoted text whatever characters it holds.
std::wstring ExpandModule(std::wstring_view script, std::wstring_view modulePath) {
    // For example \a'b.dll becomes \a''b.dll, which Tokenize turns back into the single quote.
    std::wstring quotedPath;
    for (wchar_t c : modulePath) {
        quotedPath += c;
        if (c == L'\'') quotedPath += L'\'';
    }
    constexpr std::wstring_view kPlaceholder = L"%MODULE%";
    std::wstring out;
    size_t i = 0;
    while (i < script.size()) {
        // Near the end substr returns a shorter piece, which cannot match. The inserted path is
        // not scanned again, so a placeholder inside it would stay as it is.
        if (script.substr(i, kPlaceholder.size()) == kPlaceholder) {
            out += quotedPath;
            i += kPlaceholder.size();
        } else {
            out += script[i++];
        }
    }
    return out;
}

}  // namespace

HRESULT RunRegistryScript(std::wstring_view script, std::wstring_view modulePath) {
    std::vector<Token> tokens;
    // The expanded script lives until this condition is evaluated, which is enough because the
    // tokens hold their own copies. Splitting comes first, so an unclosed quote fails before the
    // registry is touched; errors in the structure only show while the script runs.
    if (!Tokenize(ExpandModule(script, modulePath), &tokens)) return E_FAIL;
    return ScriptRunner(std::move(tokens)).Run();
}
