// Registration of the FLV format class with the player, and the create
// function through which the player's new format objects get their hooks.
#include "flv_format.h"

// Puts the FLV hooks into a new format object; the base's other hooks stay.
int FlvCreate(void* node) {
    auto* format = static_cast<format_base*>(node);
    format->Init = FlvInit;
    format->Seek = FlvSeek;
    format->ReadPacket = FlvReadPacket;
    return ERR_NONE;
}

// Registers the class and its texts with a host of interface version 0x210.
int DLLRegister(int version) {
    if (version != CONTEXT_VERSION)
        return ERR_NOT_COMPATIBLE;
    StringAdd(1, FLV_CLASS, NODE_NAME, L"Flash Video ");
    StringAdd(1, FLV_CLASS, FORMAT_EXTS, L"flv:v");
    StringAdd(1, FLV_CLASS, FORMAT_CONTENTTYPE, L"video/flv,video/x-flv");
    static const nodedef flvDef = {
        static_cast<int>(sizeof(FlvFormat)), FLV_CLASS, FORMAT_CLASS, FLV_PRIORITY, FlvCreate,
    };
    NodeRegisterClass(&flvDef);
    return ERR_NONE;
}

// Removes the class; the second class id is one this plug-in never registers.
int DLLUnRegister(void) {
    NodeUnRegisterClass(FLV_CLASS);
    return NodeUnRegisterClass(FOURCC('F', 'L', 'V', '2'));
}
