// An FLV file of a test opened through the host with the FLV class: the
// format object, the streams it prepared and the packets it read.
#pragma once
#include <ce/player/common.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flv_format.h"
#include "temp_device.h"

namespace ombrix::test {

struct ReadPacket {
    int result;
    int stream;  // index in the stream list, -1 without a packet
    tick_t time;
    int size;
    bool_t key;
    std::string data;
};

class FlvSession {
public:
    // Writes `bytes` into the device and opens them; openResult holds the init result.
    FlvSession(const TempDevice& device, const std::string& bytes, const char* name = "\\clip.flv") {
        DLLRegister(CONTEXT_VERSION);
        device.writeFile(name, bytes);
        path_ = device.hostPath(name);
        stream_input* input = nullptr;
        std::wstring wide(path_.begin(), path_.end());
        openResult = Input_Open(wide.c_str(), &input);
        if (openResult == ERR_NONE)
            openResult = Format_Open(FLV_CLASS, input, Prepared, this, &format);
    }
    ~FlvSession() { Format_Close(format); }
    FlvSession(const FlvSession&) = delete;
    FlvSession& operator=(const FlvSession&) = delete;

    FlvFormat* flv() const { return reinterpret_cast<FlvFormat*>(format); }
    filepos_t Pos() const { return Reader_FilePos(&format->Reader); }
    const std::string& HostPath() const { return path_; }

    ReadPacket Next() {
        format_packet packet;
        ReadPacket out{Format_Read(format, &packet), -1, 0, 0, 0, {}};
        if (out.result == ERR_NONE) {
            out.stream = packet.Stream->No;
            out.time = packet.RefTime;
            out.size = packet.Data.Length;
            out.key = packet.Key;
            if (packet.Data.Data)
                out.data.assign(reinterpret_cast<const char*>(packet.Data.Data), packet.Data.Length);
        }
        Ref_Release(&packet.Data);
        return out;
    }
    // Reads to the end; answers the packets and leaves the last result in lastResult.
    std::vector<ReadPacket> ReadAll() {
        std::vector<ReadPacket> packets;
        for (;;) {
            ReadPacket p = Next();
            lastResult = p.result;
            if (p.result != ERR_NONE)
                return packets;
            packets.push_back(p);
        }
    }
    std::vector<filepos_t> Index() const {
        return std::vector<filepos_t>(flv()->keyIndex, flv()->keyIndex + flv()->keyCount);
    }

    int openResult = ERR_NONE;
    int lastResult = ERR_NONE;
    format_base* format = nullptr;
    std::vector<packetformat> prepared;  // in the order the host heard of them

private:
    static void Prepared(void* context, format_base*, format_stream* stream) {
        static_cast<FlvSession*>(context)->prepared.push_back(stream->Format);
    }
    std::string path_;
};

}  // namespace ombrix::test
