// The two number helpers of the FLV reader.
#include "flv_format.h"

// A 24-bit big-endian field, read a byte at a time; the end of data shows in Reader_Eof.
int ReadUInt24(format_reader* reader) {
    int high = Reader_Read8(reader) & 0xff;
    int middle = Reader_Read8(reader) & 0xff;
    int low = Reader_Read8(reader) & 0xff;
    return high * 65536 + middle * 256 + low;
}

// a * b / c with a 64-bit product, truncated to 32 bits; 0 when c is 0.
int ScaleDiv(int a, int b, int c) {
    if (c == 0)
        return 0;
    return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}
