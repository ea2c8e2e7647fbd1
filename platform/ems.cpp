// The expanded-memory manager behind INT 67h, version 4.0.
#include "platform/ems.h"

#include <cstring>
#include <vector>

#include "platform/cpu.h"
#include "platform/memory.h"

namespace {
constexpr uint16_t kFrameSegment = 0xD000;
constexpr int kPages = 256;            // 4 MiB of 16 KiB pages
constexpr int kHandles = 64;
constexpr uint32_t kPageBytes = 16384;

// Driver header: the device name sits at offset 0Ah.
uint8_t g_driver[48] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0, 0, 0, 0,
                        'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
bool g_present = false;
uint8_t g_version = 0x40;
// Sized only while the manager is present. The bytes of a mapped page are current in the page
// frame; the copy here catches up when sync_out runs.
std::vector<uint8_t> g_store;          // all logical pages
struct Handle { bool used; std::vector<int> pages; bool map_saved; int saved_map[4]; };
Handle g_handles[kHandles];
int g_mapped[4] = {-1, -1, -1, -1};    // store page shown in each physical page
// The handle that owns each store page, or -1 for a free one. It must agree with the pages lists
// in g_handles, since free_pages counts from here.
int g_page_owner[kPages];

void sync_out(int phys) {  // write the frame's page back to its store page
    if (g_mapped[phys] < 0) return;
    std::memcpy(&g_store[g_mapped[phys] * kPageBytes], pc_farptr(kFrameSegment, 0) + phys * kPageBytes, kPageBytes);
}
// An unmapped physical page reads as zeros.
void sync_in(int phys) {
    uint8_t* frame = pc_farptr(kFrameSegment, 0) + phys * kPageBytes;
    if (g_mapped[phys] < 0) std::memset(frame, 0, kPageBytes);
    else std::memcpy(frame, &g_store[g_mapped[phys] * kPageBytes], kPageBytes);
}
// The order matters: the outgoing page is saved while g_mapped still names it, and only then is
// the frame overwritten. Passing -1 saves the old page and clears the frame.
void map(int phys, int store_page) {
    sync_out(phys);
    g_mapped[phys] = store_page;
    sync_in(phys);
}
int free_pages() {
    int n = 0;
    for (int p = 0; p < kPages; ++p) n += g_page_owner[p] < 0;
    return n;
}
}  // namespace

void ems_reset(bool present) {
    g_present = present;
    g_version = 0x40;
    g_store.assign(present ? kPages * kPageBytes : 0, 0);
    for (auto& h : g_handles) h = Handle{};
    g_handles[0].used = true;  // handle 0 belongs to the operating system
    for (int& m : g_mapped) m = -1;
    for (int& o : g_page_owner) o = -1;
}

void ems_set_version(uint8_t bcd) { g_version = bcd; }
const uint8_t* ems_driver_segment() { return g_present ? g_driver : nullptr; }

void ems_int67(PcRegs& r) {
    uint16_t h = r.dx;
    // Handle 0 is marked used but refused here, so a program cannot map, free or save through it.
    // DX is copied first because some functions return a result in it.
    bool valid = h < kHandles && g_handles[h].used && h != 0;
    switch (r.ah) {
        case 0x40: r.ah = 0; break;
        case 0x41: r.ah = 0; r.bx = kFrameSegment; break;
        case 0x42: r.ah = 0; r.bx = static_cast<uint16_t>(free_pages()); r.dx = kPages; break;
        case 0x43: {
            if (r.bx == 0) { r.ah = 0x89; break; }
            // With enough free pages confirmed here, the loop below is sure to collect BX of them.
            // They need not be adjacent in the store.
            if (r.bx > free_pages()) { r.ah = 0x88; break; }
            int slot = 1;
            while (slot < kHandles && g_handles[slot].used) ++slot;
            if (slot == kHandles) { r.ah = 0x85; break; }
            Handle& nh = g_handles[slot];
            nh = Handle{};
            nh.used = true;
            for (int p = 0; p < kPages && static_cast<int>(nh.pages.size()) < r.bx; ++p) {
                if (g_page_owner[p] < 0) {
                    g_page_owner[p] = slot;
                    nh.pages.push_back(p);
                }
            }
            r.ah = 0;
            r.dx = static_cast<uint16_t>(slot);
            break;
        }
        case 0x44: {
            if (!valid) { r.ah = 0x83; break; }
            if (r.al > 3) { r.ah = 0x8B; break; }
            if (r.bx == 0xFFFF) { map(r.al, -1); r.ah = 0; break; }
            if (r.bx >= g_handles[h].pages.size()) { r.ah = 0x8A; break; }
            // BX counts within the handle's own pages: if it owns store pages 5 and 9, BX = 1 maps
            // page 9. The value FFFFh was taken above as a request to unmap.
            map(r.al, g_handles[h].pages[r.bx]);
            r.ah = 0;
            break;
        }
        case 0x45: {
            if (!valid) { r.ah = 0x83; break; }
            for (int p : g_handles[h].pages) {
                g_page_owner[p] = -1;
                // The mapping is dropped without sync_out, as the contents are being given up. A
                // later map therefore does not write the frame into a page that may have a new
                // owner.
                for (int phys = 0; phys < 4; ++phys) if (g_mapped[phys] == p) g_mapped[phys] = -1;
            }
            g_handles[h] = Handle{};
            r.ah = 0;
            break;
        }
        case 0x46: r.ah = 0; r.al = g_version; break;
        case 0x47:
            if (!valid) { r.ah = 0x83; break; }
            if (g_handles[h].map_saved) { r.ah = 0x8D; break; }
            // Only the page numbers are saved, not the contents. Each handle has room for one
            // saved map, so a second save is refused until function 48h has restored the first.
            std::memcpy(g_handles[h].saved_map, g_mapped, sizeof g_mapped);
            g_handles[h].map_saved = true;
            r.ah = 0;
            break;
        case 0x48:
            if (!valid) { r.ah = 0x83; break; }
            if (!g_handles[h].map_saved) { r.ah = 0x8E; break; }
            // Going through map writes back the pages now showing before the saved ones are copied
            // in.
            for (int phys = 0; phys < 4; ++phys) map(phys, g_handles[h].saved_map[phys]);
            g_handles[h].map_saved = false;
            r.ah = 0;
            break;
        default: r.ah = 0x84; break;
    }
}
