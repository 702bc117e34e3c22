/*
 * Computes MD5 sums with one set of step templates that runs either on plain 32-bit words or on
 * vectors holding one word of each of sixteen messages. Md5Lanes sends the whole 64-byte blocks
 * through the vector form, then closes each message on its own, padding and length included, from
 * the state its lane reached. Md5Hex does the same for one message without vectors. Both end in
 * the same padding and hex code, so their sums agree.
 */
#include "md5_lanes.h"

#include <array>
#include <cstring>
#include <utility>

namespace media {
namespace {

// Sixteen 32-bit lanes; where the processor has no 512-bit registers the
// compiler splits them over narrower ones.
typedef uint32_t Lanes __attribute__((vector_size(4 * kMd5Lanes)));

// The sine table and the shift amounts of RFC 1321.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kStart[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// One of the 64 steps; the same code serves one lane (uint32_t) and many (Lanes).
template <size_t I, class V>
[[gnu::always_inline]] inline void Step(V& a, V& b, V& c, V& d, const V* words) {
    V f;
    size_t word;
    if constexpr (I < 16) {
        // A bitwise choice: where b has a one the two d's cancel and c is left, where it has a
        // zero d is left.
        f = d ^ (b & (c ^ d));
        word = I;
    } else if constexpr (I < 32) {
        f = c ^ (d & (b ^ c));
        // The block's words are taken in another order in each round; here step 16 reads word 81 %
        // 16 = 1 and step 17 word 86 % 16 = 6.
        word = (5 * I + 1) % 16;
    } else if constexpr (I < 48) {
        f = b ^ c ^ d;
        word = (3 * I + 5) % 16;
    } else {
        f = c ^ (b | ~d);
        word = (7 * I) % 16;
    }
    V sum = a + f + kSine[I] + words[word];
    // Rotates left by joining two shifts. The amounts run from 4 to 23, so neither shift reaches
    // the full 32 bits, which C++ leaves undefined.
    V next = b + ((sum << kShift[I]) | (sum >> (32 - kShift[I])));
    a = d;
    d = c;
    c = b;
    b = next;
}

template <class V, size_t... I>
[[gnu::always_inline]] inline void Steps(V* state, const V* words, std::index_sequence<I...>) {
    // The steps work on copies because the block's result is added to the state it started from,
    // not put in its place.
    V a = state[0], b = state[1], c = state[2], d = state[3];
    (Step<I>(a, b, c, d, words), ...);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// One 64-byte block into the running state.
template <class V>
[[gnu::always_inline]] inline void Compress(V* state, const V* words) {
    Steps(state, words, std::make_index_sequence<64>());
}

uint32_t LittleEndian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// One lane's last bytes, the closing 0x80, the zeros and the bit length.
void Finish(uint32_t* state, const uint8_t* rest, size_t restLength, uint64_t totalLength) {
    uint8_t tail[128] = {};
    if (restLength > 0)  // an empty message may have no data at all
        memcpy(tail, rest, restLength);
    tail[restLength] = 0x80;
    // Marker and length need nine bytes: 55 left-over bytes still fit one block (64), while 56
    // make 65 and push the length into a second.
    size_t blocks = restLength + 9 <= 64 ? 1 : 2;
    // The length covers the whole message, blocks already hashed included, and is written low byte
    // first.
    uint64_t bits = totalLength * 8;
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) {
        uint32_t words[16];
        for (int w = 0; w < 16; ++w)
            words[w] = LittleEndian(tail + 64 * b + 4 * w);
        Compress(state, words);
    }
}

std::string Hex(const uint32_t* state) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // Each state word is written low byte first: 0x67452301 would read 01234567.
        auto byte = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
        text[2 * i] = digits[byte >> 4];
        text[2 * i + 1] = digits[byte & 15];
    }
    return text;
}

// The whole blocks of every lane side by side; lanes past `count` repeat the
// first message, whose work is thrown away.
__attribute__((target_clones("avx512f", "avx2", "default"))) void CompressLanes(const uint8_t* const* messages,
                                                                                 size_t count, size_t blocks,
                                                                                 uint32_t (*states)[4]) {
    Lanes state[4];
    for (int i = 0; i < 4; ++i)
        for (size_t lane = 0; lane < kMd5Lanes; ++lane)
            state[i][lane] = kStart[i];
    for (size_t block = 0; block < blocks; ++block) {
        // Turned on its side: row w holds word w of every lane, which is the layout of one vector,
        // so that the sixteen rows copy straight into sixteen vectors.
        alignas(64) uint32_t gathered[16][kMd5Lanes];
        for (size_t lane = 0; lane < kMd5Lanes; ++lane) {
            const uint8_t* p = messages[lane < count ? lane : 0] + 64 * block;
            for (int w = 0; w < 16; ++w)
                gathered[w][lane] = LittleEndian(p + 4 * w);
        }
        Lanes words[16];
        memcpy(words, gathered, sizeof words);
        Compress(state, words);
    }
    for (size_t lane = 0; lane < count; ++lane)
        for (int i = 0; i < 4; ++i)
            states[lane][i] = state[i][lane];
}

}  // namespace

void Md5Lanes(const uint8_t* const* messages, size_t count, size_t length, std::string* sums) {
    if (count == 0)
        return;
    uint32_t states[kMd5Lanes][4];
    // With 150 bytes, two blocks go through the lanes and the 22 bytes from offset 128 on are left
    // to Finish; under 64 bytes the lanes only set the start state.
    size_t blocks = length / 64;
    CompressLanes(messages, count, blocks, states);
    for (size_t lane = 0; lane < count; ++lane) {
        Finish(states[lane], messages[lane] + 64 * blocks, length % 64, length);
        sums[lane] = Hex(states[lane]);
    }
}

std::string Md5Hex(const uint8_t* message, size_t length) {
    uint32_t state[4] = {kStart[0], kStart[1], kStart[2], kStart[3]};
    size_t blocks = length / 64;
    for (size_t block = 0; block < blocks; ++block) {
        uint32_t words[16];
        for (int w = 0; w < 16; ++w)
            words[w] = LittleEndian(message + 64 * block + 4 * w);
        Compress(state, words);
    }
    Finish(state, message + 64 * blocks, length % 64, length);
    return Hex(state);
}

}  // namespace media
