// The debug console: trace lines to a monochrome screen, colour text memory,
// the printer, a serial terminal, a file or a memory image, chosen by _DEBUG.
#pragma once
#include <cstdint>

enum : uint16_t {
    DBG_NONE = 0,
    DBG_MONO = 1,
    DBG_COLOR = 2,
    DBG_PRINTER = 3,
    DBG_SERIAL = 4,
    DBG_FILE = 5,
    DBG_MEMORY = 6
};

// The console's own terminal state. Cells are character then attribute, 80 x 25.
struct DebugConsoleRecord {
    int16_t column, row;  // cursor, from 1
    uint16_t attribute;
    uint16_t page;  // cell address adds page * 4096
    uint16_t tab_width;
    uint16_t mode;                     // DBG_*
    int16_t left, top, right, bottom;  // scrolling window
    uint16_t cursor_char;              // shown at the cursor, 0 for none
    uint16_t screen_segment;           // B000h or B800h
    uint8_t* memory_screen;            // mode 6: the 4,000-byte image inside its heap buffer
    uint16_t serial_port;              // COM number from 1
    uint16_t port_base;                // UART I/O base
    uint32_t baud;
};

extern DebugConsoleRecord DebugConsole;

// Power-on state: not set up, _DEBUG and PXV read again on first use.
void dbg_reset();
int dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dbg_putc(uint16_t c);
uint16_t dbg_level();
