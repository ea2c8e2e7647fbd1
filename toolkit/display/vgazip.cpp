// Screen save and restore. The copy is kept in memory when the heap can spare it, else in a
// temporary file (created exclusively, owner-only) that the restore always deletes.
#include "toolkit/display/vgazip.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/vgapal.h"

// Copies in files that are not restored yet, by record and file name; the exit list deletes
// the files, so a quit, a closed window or a fatal abort with a screen saved leaves none behind.
struct VgazipLiveFile {
    // Null marks a free slot.
    ScreenSave save;
    char name[VgazipRecord];
};
static const int16_t VgazipLiveMax = 8;
static VgazipLiveFile VgazipLive[VgazipLiveMax];
// Set once vgazip_exit is registered, so that repeated saves do not register it again.
static uint8_t VgazipExitSet;

static void vgazip_exit() {
    for (int16_t i = 0; i < VgazipLiveMax; i++) {
        if (VgazipLive[i].save) dos_remove(VgazipLive[i].name);
        VgazipLive[i].save = nullptr;
    }
}

static void vgazip_track(ScreenSave save) {
    if (!VgazipExitSet) {
        VgazipExitSet = 1;
        dos_atexit(vgazip_exit);
    }
    for (int16_t i = 0; i < VgazipLiveMax; i++) {
        if (!VgazipLive[i].save) {
            VgazipLive[i].save = save;
            // save + 1 skips the kind byte, which leaves 49 bytes of the record to copy; the last
            // byte of the slot is then set to 0.
            std::memcpy(VgazipLive[i].name, save + 1, VgazipRecord - 1);
            VgazipLive[i].name[VgazipRecord - 1] = 0;
            return;
        }
    }
}

static void vgazip_untrack(ScreenSave save) {
    for (int16_t i = 0; i < VgazipLiveMax; i++)
        if (VgazipLive[i].save == save) VgazipLive[i].save = nullptr;
}

static const int16_t VgazipWidth = 320;
static const int16_t VgazipHeight = 200;

static void vgazip_put16(uint8_t* p, int16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)((uint16_t)v >> 8);
}

static int16_t vgazip_get16(const uint8_t* p) {
    // Low byte first: 320 is stored as 40h, 01h and read back as 40h + 100h.
    return (int16_t)(p[0] | (p[1] << 8));
}

static bool vgazip_fits(int16_t x, int16_t y, int16_t w, int16_t h) {
    // The sums are made in int, so large 16-bit values cannot wrap round and pass. An empty
    // rectangle is accepted.
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= VgazipWidth && y + h <= VgazipHeight;
}

static uint8_t* vgazip_pixel(int16_t x, int16_t y) {
    return pc_segment(kSegVga) + (int32_t)y * VgazipWidth + x;
}

// Writes x, y, w, h, the palette and the pixels; false when the stream failed.
static bool vgazip_write_file(FILE* f, int16_t x, int16_t y, int16_t w, int16_t h) {
    uint8_t head[8];
    vgazip_put16(head, x);
    vgazip_put16(head + 2, y);
    vgazip_put16(head + 4, w);
    vgazip_put16(head + 6, h);
    uint8_t palette[768];
    vgapal_get(palette, 256, 0);
    for (uint8_t b : head) std::fputc(b, f);
    for (uint8_t b : palette) std::fputc(b, f);
    for (int16_t row = 0; row < h; row++) {
        const uint8_t* src = vgazip_pixel(x, (int16_t)(y + row));
        for (int16_t col = 0; col < w; col++) std::fputc(src[col], f);
    }
    bool ok = std::ferror(f) == 0;
    // fclose writes out what is still buffered and can fail by itself, so its result counts too.
    // It stands first so that the file is closed even after an earlier error.
    return std::fclose(f) == 0 && ok;
}

// When the file cannot be created, named in the record or written, everything taken so far is
// released and the result is null. Only a lack of memory for the record itself aborts the program.
static ScreenSave vgazip_to_file(int16_t x, int16_t y, int16_t w, int16_t h) {
    uint8_t* record = (uint8_t*)dos_farmalloc(VgazipRecord);
    if (!record) {
        AbortClue = "vgazip_fast(): farmalloc";
        ab_exit(AB_NO_MEM);
    }
    char name[256];
    FILE* f = dos_tmpfile_create(name, sizeof name);
    if (!f) {
        dos_farfree(record);
        return nullptr;
    }
    size_t length = std::strlen(name);
    // Kind byte, name and NUL share 50 bytes, so a name of 48 characters just fits and one of 49
    // is refused.
    if (length >= VgazipRecord - 1u) {  // the name would not fit the record
        std::fclose(f);
        dos_remove(name);
        dos_farfree(record);
        return nullptr;
    }
    record[0] = VGAZIP_FILE;
    std::memcpy(record + 1, name, length + 1);
    // Tracked before the first write, so that an exit during the writing still finds the file and
    // deletes it.
    vgazip_track(record);
    if (!vgazip_write_file(f, x, y, w, h)) {
        vgazip_untrack(record);
        dos_remove(name);
        dos_farfree(record);
        return nullptr;
    }
    return record;
}

ScreenSave vgazip_fast(int16_t x, int16_t y, int16_t w, int16_t h) {
    if (!vgazip_fits(x, y, w, h)) return nullptr;
    // The largest case, the full screen, gives 64000 + 777 = 64777, which still fits in 16 bits.
    uint16_t size = (uint16_t)(w * h + VgazipHeader);
    uint8_t* block = (uint8_t*)dos_farmalloc(size);
    if (block) {
        // This allocation is only a probe and is freed at once. It has to be made while block is
        // held, or it would not measure what remains besides the copy.
        void* spare = dos_farmalloc(VgazipSpare);
        if (spare) {
            dos_farfree(spare);
        } else {
            dos_farfree(block);
            block = nullptr;
        }
    }
    if (!block) return vgazip_to_file(x, y, w, h);

    block[0] = VGAZIP_MEMORY;
    vgazip_put16(block + 1, x);
    vgazip_put16(block + 3, y);
    vgazip_put16(block + 5, w);
    vgazip_put16(block + 7, h);
    vgapal_get(block + 9, 256, 0);
    uint8_t* dst = block + VgazipHeader;
    for (int16_t row = 0; row < h; row++) {
        std::memcpy(dst, vgazip_pixel(x, (int16_t)(y + row)), (size_t)w);
        dst += w;
    }
    return block;
}

static void vgazip_from_file(const char* name) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return;
    uint8_t head[8];
    uint8_t palette[768];
    // A file too short for its header and palette changes neither the colours nor the screen.
    if (std::fread(head, 1, 8, f) == 8 && std::fread(palette, 1, 768, f) == 768) {
        int16_t x = vgazip_get16(head), y = vgazip_get16(head + 2);
        int16_t w = vgazip_get16(head + 4), h = vgazip_get16(head + 6);
        vgapal_set(palette, 256, 0);
        // A damaged file never draws outside the screen.
        if (vgazip_fits(x, y, w, h)) {
            for (int16_t row = 0; row < h; row++) {
                uint8_t* dst = vgazip_pixel(x, (int16_t)(y + row));
                for (int16_t col = 0; col < w; col++) {
                    int c = std::fgetc(f);
                    // This leaves only the current row, but the later rows meet the end of the
                    // file in the same way, so missing pixels keep what the screen shows.
                    if (c == EOF) break;
                    dst[col] = (uint8_t)c;
                }
            }
        }
    }
    std::fclose(f);
}

// The record is freed here in either form, so a save can be restored only once and the pointer
// must not be used afterwards.
void vgazip_restore(ScreenSave save) {
    if (!save) return;
    if (save[0] == VGAZIP_MEMORY) {
        int16_t x = vgazip_get16(save + 1), y = vgazip_get16(save + 3);
        int16_t w = vgazip_get16(save + 5), h = vgazip_get16(save + 7);
        vgapal_set(save + 9, 256, 0);
        const uint8_t* src = save + VgazipHeader;
        for (int16_t row = 0; row < h; row++) {
            std::memcpy(vgazip_pixel(x, (int16_t)(y + row)), src, (size_t)w);
            src += w;
        }
        dos_farfree(save);
    } else if (save[0] == VGAZIP_FILE) {
        // The name lies inside the record, so the record may be freed only after the file has been
        // read and removed.
        const char* name = (const char*)save + 1;
        vgazip_from_file(name);
        dos_remove(name);  // also when it could not be read: no screen copy is left behind
        vgazip_untrack(save);
        dos_farfree(save);
    }
}

void vgazip_reset() {
    for (int16_t i = 0; i < VgazipLiveMax; i++) {
        if (VgazipLive[i].save) std::remove(VgazipLive[i].name);
        VgazipLive[i] = VgazipLiveFile{};
    }
    // The next save to a file registers vgazip_exit again.
    VgazipExitSet = 0;
}
