// The emulated memory regions the program reaches by segment.
#include "platform/memory.h"
#include "platform/ems.h"

#include <cstring>

namespace {
// Static arrays back the PC memory regions, and pc_segment picks one by exact segment number. Word
// reads and writes resolve their address through it, so they share its answer for unmapped
// segments. Pointers it hands out stay valid across memory_reset, which clears the arrays in
// place.
uint8_t g_vga[65536];
uint8_t g_color_text[32768];
uint8_t g_mono_text[32768];
uint8_t g_bios_data[256];
uint8_t g_ems_frame[65536];
}  // namespace



void memory_reset() {
    std::memset(g_vga, 0, sizeof g_vga);
    std::memset(g_color_text, 0, sizeof g_color_text);
    std::memset(g_mono_text, 0, sizeof g_mono_text);
    std::memset(g_bios_data, 0, sizeof g_bios_data);
    std::memset(g_ems_frame, 0, sizeof g_ems_frame);
}

uint8_t* pc_segment(uint16_t segment) {
    switch (segment) {
        case kSegVga: return g_vga;
        case kSegColorText: return g_color_text;
        case kSegMonoText: return g_mono_text;
        case kSegBiosData: return g_bios_data;
        case kSegEmsFrame: return g_ems_frame;
        default: return nullptr;
    }
}

uint16_t pc_peekw(uint16_t segment, uint16_t offset) {
    const uint8_t* p = pc_farptr(segment, offset);
    // Low byte first: bytes 34h 12h read as 1234h. An unmapped segment reads as FFFFh.
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0xFFFF;
}

void pc_pokew(uint16_t segment, uint16_t offset, uint16_t value) {
    uint8_t* p = pc_farptr(segment, offset);
    if (!p) return;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
