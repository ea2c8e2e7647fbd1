// The debug console: a small terminal with its own cursor, window, attribute and tab width.
// It draws into an 80 x 25 text screen (monochrome adapter, colour text memory or a hidden
// memory image) or sends to a serial terminal with ANSI cursor addressing, the printer or a
// file. Disabled, every call returns after a flag test.
#include "toolkit/display/dbg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/host_file.h"
#include "platform/memory.h"
#include "platform/ports.h"

// The first dbg_putc or dbg_printf runs dbg_init, which reads _DEBUG and picks the output;
// dbg_printf formats its text and feeds it to dbg_putc one character at a time. File and printer
// output leave dbg_putc early, while the screen and serial modes go on to the control characters,
// wrapping and scrolling. Screen cells are reached through dbg_cell, which makes a missing screen
// harmless. The drawn cursor overwrites a real character, so it has to be hidden before cells
// change and shown again afterwards.
DebugConsoleRecord DebugConsole;

static bool DbgEnabled;
static bool DbgInitialised;
// Nesting depth of hide calls; the cursor is drawn only while this is 0.
static int16_t DbgHideCount;
// The character underneath the drawn cursor, put back when it is hidden.
static uint8_t DbgSavedChar;
static char DbgFileName[256];
static FILE* DbgFile;
static bool DbgFileTried;  // the log is created once; if that fails its output is dropped
static uint8_t* DbgMemoryBuffer;
static bool DbgLevelRead;
static uint16_t DbgLevel;

constexpr uint32_t kDbgImageBytes = 4000;
constexpr uint32_t kDbgBufferBytes = 4016;  // room to start the image on a paragraph
constexpr uint32_t kDbgSegmentBytes = 32768;

static void dbg_clear();

// The cell of (column, row), or null when the screen is missing or the cell lies outside it.
static uint8_t* dbg_cell(int column, int row) {
    const DebugConsoleRecord& d = DebugConsole;
    uint8_t* screen;
    uint32_t limit;
    if (d.mode == DBG_MEMORY) {
        screen = d.memory_screen;
        limit = kDbgImageBytes;
    } else {
        screen = pc_segment(d.screen_segment);
        limit = kDbgSegmentBytes;
    }
    // Two bytes a cell, counted from 1: column 80 of row 25 on page 0 is ((24 * 80) + 79) * 2 =
    // 3998, the last cell of a 4000-byte image. In the memory image any page above 0 falls past
    // the limit and gives null.
    int32_t offset = ((row - 1) * 80 + (column - 1)) * 2 + d.page * 4096;
    if (!screen || offset < 0 || (uint32_t)offset + 1 >= limit) return nullptr;
    return screen + offset;
}

static void dbg_serial_putc(uint8_t c) {
    uint16_t base = DebugConsole.port_base;
    // Bit 5 of the line status register says the transmitter can take a byte. The wait has no time
    // limit.
    while (!(pc_inp(base + 5) & 0x20)) {
    }
    pc_outp(base, c);
}

static void dbg_serial_puts(const char* s) {
    while (*s) dbg_serial_putc((uint8_t)*s++);
}

static void dbg_serial_position() {
    char text[24];
    // Row comes first and both count from 1, as in the record: row 3, column 5 is sent as
    // ESC[3;5H.
    std::snprintf(text, sizeof text, "\033[%u;%uH", (unsigned)DebugConsole.row,
                  (unsigned)DebugConsole.column);
    dbg_serial_puts(text);
}

// 8 data bits, no parity, 1 stop bit, polled. Without a port the console falls back to mode 1.
static void dbg_serial_setup() {
    DebugConsoleRecord& d = DebugConsole;
    // The BIOS data area starts with four port addresses of two bytes each. COM1 gives offset 0
    // and COM4 gives 6; port 0 wraps to 65534 and is refused by the range test, like ports above
    // 4.
    uint16_t table_offset = (uint16_t)((d.serial_port - 1) * 2);
    d.port_base = table_offset < 8 ? pc_peekw(kSegBiosData, table_offset) : 0;
    if (d.port_base == 0) {
        d.mode = DBG_MONO;
        return;
    }
    uint16_t base = d.port_base;
    uint32_t baud = d.baud ? d.baud : 115200;
    // The UART divides 115200 by this, so 9600 baud gives 12. A baud of 0 was replaced above,
    // which also avoids dividing by zero.
    uint16_t divisor = (uint16_t)(115200UL / baud);
    // Bit 7 of the line control register turns the first two ports into the divisor latch; writing
    // 03h below turns them back into data and interrupt enable, and sets the frame format.
    pc_outp(base + 3, 0x80);
    pc_outp(base + 0, (uint8_t)(divisor & 0xFF));
    pc_outp(base + 1, (uint8_t)(divisor >> 8));
    pc_outp(base + 3, 0x03);
    // Raises DTR and RTS; dbg_exit drops them again.
    pc_outp(base + 4, 0x03);
    // Reading these registers discards stale status and any bytes already received.
    pc_inp(base + 6);
    pc_inp(base + 5);
    pc_inp(base + 0);
    pc_inp(base + 0);
    pc_inp(base + 2);
}

static void dbg_hide_cursor() {
    if (DebugConsole.mode == DBG_SERIAL) return;
    // Only the outermost hide restores the character. A serial terminal shows its own cursor, so
    // neither hide nor show counts there.
    if (DbgHideCount++ == 0 && DebugConsole.cursor_char) {
        uint8_t* cell = dbg_cell(DebugConsole.column, DebugConsole.row);
        if (cell) cell[0] = DbgSavedChar;
    }
}

static void dbg_show_cursor() {
    if (DebugConsole.mode == DBG_SERIAL) return;
    // Each call must match an earlier hide. The character is saved afresh, because the cursor may
    // have moved or the cell changed meanwhile.
    if (--DbgHideCount == 0 && DebugConsole.cursor_char) {
        uint8_t* cell = dbg_cell(DebugConsole.column, DebugConsole.row);
        if (cell) {
            DbgSavedChar = cell[0];
            cell[0] = (uint8_t)DebugConsole.cursor_char;
        }
    }
}

static void dbg_file_putc(uint8_t c) {
    if (!DbgFile && !DbgFileTried) {
        // A new file under the log's name, never written through a link or into a FIFO.
        DbgFileTried = true;
        HostWrite w;
        std::string why;
        if (host_write_begin(w, DbgFileName, why) && host_write_commit(w, why, true)) DbgFile = w.file;
    }
    if (DbgFile) std::fputc(c, DbgFile);
}

static void dbg_scroll() {
    DebugConsoleRecord& d = DebugConsole;
    if (d.mode == DBG_SERIAL) {
        dbg_serial_putc(10);
        return;
    }
    // Goes from the top down, so each row is copied up before it is itself overwritten.
    for (int row = d.top + 1; row <= d.bottom; row++) {
        for (int column = d.left; column <= d.right; column++) {
            uint8_t* from = dbg_cell(column, row);
            uint8_t* to = dbg_cell(column, row - 1);
            if (from && to) {
                to[0] = from[0];
                to[1] = from[1];
            }
        }
    }
    for (int column = d.left; column <= d.right; column++) {
        uint8_t* cell = dbg_cell(column, d.bottom);
        if (cell) {
            cell[0] = ' ';
            cell[1] = (uint8_t)d.attribute;
        }
    }
}

static void dbg_new_line() {
    DebugConsoleRecord& d = DebugConsole;
    d.row++;
    if (d.row > d.bottom) {
        // The row stays on the bottom line and the text moves up instead.
        d.row = d.bottom;
        dbg_scroll();
    }
    if (d.mode == DBG_SERIAL) dbg_serial_position();
}

static void dbg_line_feed() {
    DebugConsole.column = DebugConsole.left;
    // Moves the terminal to the left edge of the old row first, so a line feed sent by dbg_scroll
    // starts from there.
    if (DebugConsole.mode == DBG_SERIAL) dbg_serial_position();
    dbg_new_line();
}

static void dbg_clear() {
    DebugConsoleRecord& d = DebugConsole;
    if (d.mode == DBG_FILE) {
        dbg_file_putc(12);
        return;
    }
    if (d.mode == DBG_SERIAL) {
        // Erases the screen, selects white on black and turns on automatic wrapping.
        dbg_serial_puts("\033[2J");
        dbg_serial_puts("\033[0;37;40m");
        dbg_serial_puts("\033[?7h");
        return;
    }
    for (int row = d.top; row <= d.bottom; row++) {
        for (int column = d.left; column <= d.right; column++) {
            uint8_t* cell = dbg_cell(column, row);
            if (cell) {
                cell[0] = ' ';
                cell[1] = (uint8_t)d.attribute;
            }
        }
    }
    // The fill erased any cursor drawn in the window; draw it again at home unless hidden.
    d.column = d.left;
    d.row = d.top;
    // During a form feed dbg_putc has the cursor hidden, so this is skipped and its closing show
    // draws it. Otherwise the count is raised to 1 so that the show brings it back to 0 and draws.
    if (DbgHideCount == 0) {
        DbgHideCount = 1;
        dbg_show_cursor();
    }
}

static void dbg_exit() {
    if (!DbgEnabled) return;
    dbg_hide_cursor();
    if (DebugConsole.mode == DBG_SERIAL) pc_outp(DebugConsole.port_base + 4, 0);
    // DbgFileTried stays set, so output after this point is dropped rather than starting the log
    // anew.
    if (DbgFile) {
        std::fclose(DbgFile);
        DbgFile = nullptr;
    }
}

static void dbg_init() {
    DebugConsoleRecord& d = DebugConsole;
    dos_atexit(dbg_exit);
    // Set even when _DEBUG is missing, so the environment is searched only once and later calls
    // stop at the DbgEnabled test.
    DbgInitialised = true;
    d.attribute = 7;
    d.tab_width = 4;
    d.cursor_char = 219;
    d.screen_segment = kSegMonoText;
    const char* value = dos_getenv("_DEBUG");
    if (!value) return;

    DbgEnabled = true;
    int mode = std::atoi(value);
    const char* comma = std::strchr(value, ',');
    if (mode == DBG_SERIAL) {
        d.serial_port = 1;
        d.baud = 115200;
        if (comma) {
            // "4,2,9600" selects COM2 at 9600 baud; parts left out keep COM1 and 115200.
            d.serial_port = (uint16_t)std::atoi(comma + 1);
            const char* second = std::strchr(comma + 1, ',');
            if (second) d.baud = (uint32_t)std::strtoul(second + 1, nullptr, 10);
        }
    }
    if (mode == DBG_FILE) {
        // Everything after the first comma is the name, further commas included.
        std::snprintf(DbgFileName, sizeof DbgFileName, "%s", comma ? comma + 1 : "debug.out");
    }
    // A value that is not a number reads as 0 and, like one above 6, selects the monochrome
    // screen.
    if (mode < DBG_MONO || mode > DBG_MEMORY) mode = DBG_MONO;
    d.mode = (uint16_t)mode;

    if (mode == DBG_COLOR) d.screen_segment = kSegColorText;
    if (mode == DBG_MEMORY && !DbgMemoryBuffer) {
        DbgMemoryBuffer = (uint8_t*)dos_farmalloc(kDbgBufferBytes);
        if (DbgMemoryBuffer) {
            uintptr_t address = (uintptr_t)DbgMemoryBuffer;
            // Skips to the next multiple of 16: an address ending in 5 moves on 11 bytes, and an
            // aligned one stays, as the outer mask turns 16 into 0. If the allocation failed,
            // memory_screen stays null and dbg_cell drops the output.
            d.memory_screen = DbgMemoryBuffer + ((16 - (address & 15)) & 15);
        }
    }
    // Has to run before dbg_clear, since it may switch the mode to monochrome.
    if (mode == DBG_SERIAL) dbg_serial_setup();

    d.left = 1;
    d.top = 1;
    d.right = 80;
    d.bottom = 25;
    dbg_clear();
}

void dbg_putc(uint16_t c) {
    if (!DbgInitialised) dbg_init();
    if (!DbgEnabled) return;
    DebugConsoleRecord& d = DebugConsole;

    if (d.mode == DBG_FILE) {
        dbg_file_putc((uint8_t)c);
        return;
    }
    if (d.mode == DBG_PRINTER) {
        // Printed characters do not move the column, so a tab goes to the printer as it is.
        if (c == 10 || (c == 13 && d.column > d.left)) {
            dos_prn_putc(10);
            d.column = d.left;
        } else if (c != 13) {
            dos_prn_putc((uint8_t)c);
        }
        return;
    }

    dbg_hide_cursor();
    switch (c) {
        case 7:
            dos_putc(7);
            break;
        case 9:
            do {
                // The nested calls raise the hide count to 2, so the cursor is not redrawn between
                // spaces. With left 1 and width 4 the stops are columns 2, 6 and 10; a width of 0
                // gives one space.
                dbg_putc(' ');
            } while (d.tab_width && (d.column - d.left - 1) % d.tab_width != 0);
            break;
        case 10:
            dbg_line_feed();
            break;
        case 12:
            dbg_clear();
            break;
        case 13:
            // At the left edge a carriage return starts no new line.
            if (d.column > d.left) dbg_line_feed();
            if (d.mode == DBG_SERIAL) dbg_serial_position();
            break;
        default:
            if (d.mode == DBG_SERIAL) {
                dbg_serial_putc((uint8_t)c);
            } else {
                uint8_t* cell = dbg_cell(d.column, d.row);
                if (cell) {
                    cell[0] = (uint8_t)c;
                    cell[1] = (uint8_t)d.attribute;
                }
            }
            d.column++;
            // Wraps as soon as the last column is filled, so a character in the bottom right
            // corner scrolls the window at once.
            if (d.column > d.right) {
                d.column = d.left;
                dbg_new_line();
            }
            break;
    }
    dbg_show_cursor();
}

int dbg_printf(const char* format, ...) {
    if (!DbgInitialised) dbg_init();
    if (!DbgEnabled) return 0;
    static char buffer[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut off, and the result counts only what was sent.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    int sent = 0;
    // The cast keeps characters above 127 from being sign-extended into 16-bit codes.
    for (const char* p = buffer; *p; p++, sent++) dbg_putc((uint8_t)*p);
    return sent;
}

uint16_t dbg_level() {
    if (!DbgLevelRead) {
        const char* value = dos_getenv("PXV");
        // Read once and kept; changing PXV later has no effect until dbg_reset.
        DbgLevel = value ? (uint16_t)std::atoi(value) : 0;
        DbgLevelRead = true;
    }
    return DbgLevel;
}

// The memory image's buffer went with the heap's reset; only the trace file is closed here.
void dbg_reset() {
    if (DbgFile) std::fclose(DbgFile);
    DbgFile = nullptr;
    DbgFileTried = false;
    DebugConsole = DebugConsoleRecord{};
    DbgEnabled = false;
    DbgInitialised = false;
    DbgHideCount = 0;
    DbgSavedChar = 0;
    std::memset(DbgFileName, 0, sizeof DbgFileName);
    DbgMemoryBuffer = nullptr;
    DbgLevelRead = false;
    DbgLevel = 0;
}
