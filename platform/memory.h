// Emulated memory regions reached by segment: A000h (64 KiB VGA window),
// B800h (32 KiB colour text, 8 pages of 4,096 bytes), B000h (32 KiB monochrome
// text), 0040h (256-byte BIOS data area) and the expanded-memory page frame.
#pragma once
#include <cstdint>

constexpr uint16_t kSegVga = 0xA000;
constexpr uint16_t kSegColorText = 0xB800;
constexpr uint16_t kSegMonoText = 0xB000;
constexpr uint16_t kSegBiosData = 0x0040;

// Power-on state: every region zero-filled.
void memory_reset();

// Pointer to the first byte of the segment's region; nullptr for an unmapped segment.
uint8_t* pc_segment(uint16_t segment);
inline uint8_t* pc_farptr(uint16_t segment, uint16_t offset) {
    uint8_t* base = pc_segment(segment);
    return base ? base + offset : nullptr;
}
uint16_t pc_peekw(uint16_t segment, uint16_t offset);
void pc_pokew(uint16_t segment, uint16_t offset, uint16_t value);
