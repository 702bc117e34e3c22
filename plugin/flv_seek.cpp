// Seeking in FLV: a small keyframe index spread over the file as it is
// read, and the seek hook that jumps near the target with it and scans
// forward to the last video keyframe before the target.
#include "flv_format.h"

// Records a keyframe's back-pointer position when it lies beyond the next fiftieth of the file.
void AddKeyframe(FlvFormat* flv, filepos_t position, tick_t) {
    int share = ScaleDiv(position, 50000, flv->Format.FileSize);
    if (share > (flv->keyCount + 1) * 1000 && flv->keyCount < FLV_MAXKEYS)
        flv->keyIndex[flv->keyCount++] = position;
}

namespace {

// Where the scan for `target` starts: the nearest indexed keyframe on the near side of it.
void JumpNear(FlvFormat* flv, format_reader* reader, filepos_t target) {
    if (target < Reader_FilePos(reader)) {
        for (int i = flv->keyCount - 1; i >= 0; --i) {
            if (flv->keyIndex[i] < target) {
                Reader_Seek(reader, flv->keyIndex[i], SEEK_SET);
                return;
            }
        }
        Reader_Seek(reader, flv->dataOffset, SEEK_SET);
        return;
    }
    for (int i = 0; i < flv->keyCount; ++i) {
        if (flv->keyIndex[i] > target) {
            Reader_Seek(reader, i == 0 ? flv->dataOffset : flv->keyIndex[i - 1], SEEK_SET);
            return;
        }
    }
    if (flv->keyCount > 0)
        Reader_Seek(reader, flv->keyIndex[flv->keyCount - 1], SEEK_SET);
}

}  // namespace

// Leaves the reader on the back-pointer of the last video keyframe before the target byte position.
int FlvSeek(format_base* format, tick_t, filepos_t target, bool_t) {
    auto* flv = reinterpret_cast<FlvFormat*>(format);
    format_reader* reader = &format->Reader;
    JumpNear(flv, reader, target);
    filepos_t restart = flv->dataOffset;
    do {
        filepos_t tagPos = Reader_FilePos(reader);
        Reader_Skip(reader, 4);  // back-pointer
        int type = Reader_Read8(reader);
        int size = ReadUInt24(reader);
        int time = ReadUInt24(reader);
        if (Reader_Eof(reader))
            break;
        Reader_Skip(reader, 4);  // time stamp extension and stream id
        if (size == 0)
            continue;
        if (type == FLV_TAG_AUDIO) {
            Reader_Read8(reader);
            Reader_Skip(reader, size - 1);
        } else if (type == FLV_TAG_VIDEO) {
            int codec = Reader_Read8(reader);
            if ((codec >> 4) == 1) {
                restart = tagPos;
                AddKeyframe(flv, tagPos, ScaleDiv(time, TICKSPERSEC, 1000));
            }
            Reader_Skip(reader, size - 1);
        } else {
            Reader_Skip(reader, size);
        }
    } while (target > Reader_FilePos(reader));
    Reader_Seek(reader, restart, SEEK_SET);
    Format_AfterSeek(format);
    return ERR_NONE;
}
