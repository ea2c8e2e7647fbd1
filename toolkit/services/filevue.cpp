// The text file viewer: the whole file read into a table of lines, shown in a
// window that scrolls both ways. Drawing gives way to a waiting key after
// every row, so held cursor keys scroll without waiting for full pages.
#include "toolkit/services/filevue.h"

#include <cstdio>
#include <cstring>

#include "platform/cpu.h"
#include "platform/heap.h"
#include "platform/host_file.h"
#include "platform/memory.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/vgazip.h"

char** fv_textstrs;
int16_t fv_lines;
int16_t fv_longest;

static uint16_t FvCursor;  // byte offset into B800h of the next filevue_puts

static const int FvLineRead = 256;   // fgets size: at most 255 characters per read
static const int FvLineMax = 32767;  // the table is indexed by a signed 16-bit line number

void filevue_gotoxy(int16_t column, int16_t row) {
    FvCursor = (uint16_t)((row - 1) * 160 + (column - 1) * 2);
}

void filevue_puts(const char* text) {
    uint8_t* screen = pc_segment(kSegColorText);
    uint32_t at = FvCursor;
    int cells = 0;
    for (; *text && cells < 80; text++) {
        int spaces = *text == '\t' ? 4 : 1;
        for (int i = 0; i < spaces && cells < 80; i++, cells++) {
            if (at + 1 >= 0x8000) return;  // past the text memory: nothing decodes it
            screen[at++] = spaces == 4 ? ' ' : (uint8_t)*text;
            screen[at++] = 0x1E;
        }
    }
}

static void filevue_free() {
    if (fv_textstrs) {
        for (int16_t i = 0; i < fv_lines; i++) dos_farfree(fv_textstrs[i]);
        dos_farfree(fv_textstrs);
    }
    fv_textstrs = nullptr;
    fv_lines = 0;
    fv_longest = 0;
}

static void filevue_abort(const char* clue) {
    AbortClue = clue;
    ab_exit(AB_NO_MEM);
}

void filevue_load(const char* file_name) {
    char* line = (char*)dos_farmalloc(257);
    if (!line) filevue_abort("filevue: oneline");
    fv_lines = 0;
    fv_longest = 0;
    FILE* file = host_open_read(file_name);  // a FIFO or device shows as no file
    if (!file) {
        dos_farfree(line);
        return;
    }
    int16_t count = 0;
    while (count < FvLineMax && std::fgets(line, FvLineRead, file)) count++;
    fv_textstrs = (char**)dos_farcalloc((uint32_t)count, sizeof(char*));
    if (!fv_textstrs && count > 0) filevue_abort("fv_textstrs");
    std::rewind(file);
    while (fv_lines < count && std::fgets(line, FvLineRead, file)) {
        line[std::strcspn(line, "\n")] = 0;
        line[std::strcspn(line, "\r")] = 0;
        size_t length = std::strlen(line);
        if ((int16_t)length > fv_longest) fv_longest = (int16_t)length;
        char* copy = (char*)dos_farmalloc((uint32_t)length + 1);
        if (!copy) filevue_abort("fv: textstrs");
        std::memcpy(copy, line, length + 1);
        fv_textstrs[fv_lines++] = copy;
    }
    std::fclose(file);
    dos_farfree(line);
}

// The scrolling keys: each moves the first line shown (or, across, the first
// column shown) one step or one page back or on.
enum : uint8_t { FvStepBack, FvStepOn, FvPageBack, FvPageOn };
struct FvScrollKey {
    uint16_t key;
    uint8_t across;
    uint8_t move;
};
static const FvScrollKey FvScrollKeys[] = {
    {KEY_UP, 0, FvStepBack},   {KEY_DOWN, 0, FvStepOn},  {KEY_PGUP, 0, FvPageBack},      {KEY_PGDN, 0, FvPageOn},
    {KEY_LEFT, 1, FvStepBack}, {KEY_RIGHT, 1, FvStepOn}, {KEY_CTRL_LEFT, 1, FvPageBack}, {KEY_CTRL_RIGHT, 1, FvPageOn},
};
static const uint16_t FvScrollKeyCount = sizeof FvScrollKeys / sizeof FvScrollKeys[0];

// Scrolls a view that shows `shown` of `total` lines (or columns) from
// *first. A step goes only where there is more to see and is a redraw only
// then; a page stops at either end (on: at the last place that fills the
// view, or 0) and is always a redraw.
static bool fv_scroll(int16_t* first, uint8_t move, int16_t shown, int32_t total, int32_t page) {
    switch (move) {
        case FvStepBack:
            if (*first <= 0) return false;
            (*first)--;
            return true;
        case FvStepOn:
            if (*first + shown >= total) return false;
            (*first)++;
            return true;
        case FvPageBack:
            *first = (int16_t)(*first - page);
            if (*first < 0) *first = 0;
            return true;
        default: {
            int32_t next = (int32_t)*first + page;
            if (next > total - shown) next = total - shown;
            if (next < 0) next = 0;
            *first = (int16_t)next;
            return true;
        }
    }
}

void filevue(const char* file_name, int16_t width, int16_t height, uint16_t (*read_key)(),
             int16_t (*key_ready)(), void (*put_text)(const char*), void (*place_cursor)(int16_t, int16_t),
             void (*start_hook)(), void (*wait_start_hook)(), void (*wait_hook)()) {
    if (!read_key) read_key = kbd_getkey;
    if (!key_ready) key_ready = kbd_hit;
    if (!put_text) put_text = filevue_puts;
    if (!place_cursor) place_cursor = filevue_gotoxy;
    char* cut = (char*)dos_farmalloc(257);
    char* row = (char*)dos_farmalloc(257);
    if (!cut || !row) filevue_abort("fv:tmp");
    if (width > 256) width = 256;
    if (width < 0) width = 0;

    FILE* probe = host_open_read(file_name);
    if (!probe) {
        std::snprintf(row, 257, "filevue: file '%s' not found", file_name);
        place_cursor(1, 1);
        put_text(row);
        place_cursor(1, 2);
        put_text("Press any key...");
        read_key();
    } else {
        std::fclose(probe);
        filevue_load(file_name);
        char format[24];
        std::snprintf(format, sizeof format, "%%-%u.%us", (unsigned)width, (unsigned)width);
        if (start_hook) start_hook();
        int16_t top = 0, left = 0;
        bool redraw = true, leave = false;
        while (!leave) {
            if (redraw) {
                bool stopped = false;
                for (int16_t r = 0; r < height && !stopped; r++) {
                    place_cursor(1, (int16_t)(r + 1));
                    int32_t index = (int32_t)top + r;
                    const char* text;
                    if (index < 0 || index >= fv_lines)
                        text = "<<EOF>>";
                    else if (left >= (int16_t)std::strlen(fv_textstrs[index]))
                        text = "";
                    else
                        text = fv_textstrs[index] + left;
                    std::snprintf(cut, (size_t)width + 1, "%s", text);
                    std::snprintf(row, 257, format, cut);
                    put_text(row);
                    stopped = key_ready() != 0;
                }
                redraw = stopped;
            }
            if (!key_ready()) {
                if (wait_start_hook) wait_start_hook();
                while (!key_ready())
                    if (wait_hook) wait_hook();
            }
            int32_t lines = fv_lines, longest = fv_longest;
            uint16_t key = read_key();
            switch (key) {
                case KEY_ENTER:
                case KEY_ESC:
                case KEY_SPACE:
                case KEY_F1:
                case KEY_F10:
                    leave = true;
                    break;
                case KEY_END: {
                    int32_t last = lines - height;
                    top = (int16_t)(last < 0 ? 0 : last);
                    redraw = true;
                    break;
                }
                case KEY_HOME:
                    if (left > 0)
                        left = 0;
                    else
                        top = 0;
                    redraw = true;
                    break;
                default:
                    for (uint16_t i = 0; i < FvScrollKeyCount; i++) {
                        const FvScrollKey* k = &FvScrollKeys[i];
                        if (k->key != key) continue;
                        if (k->across)
                            redraw |= fv_scroll(&left, k->move, width, longest, width / 3 - 1);
                        else
                            redraw |= fv_scroll(&top, k->move, height, lines, height - 1);
                    }
                    break;
            }
        }
    }
    filevue_free();
    dos_farfree(cut);
    dos_farfree(row);
}

static void filevue_mode(uint16_t ax) {
    PcRegs regs;
    regs.ax = ax;
    pc_int86(0x10, regs);
}

void filevue_screen(const char* file_name) {
    ScreenSave save = vgazip_fast(0, 0, 320, 200);
    filevue_mode(0x0003);
    filevue(file_name, 80, 25, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    filevue_mode(0x0013);
    vgazip_restore(save);
}

void filevue_reset() {
    fv_textstrs = nullptr;
    fv_lines = 0;
    fv_longest = 0;
    FvCursor = 0;
}
