// The I/O port map: each access costs machine time and reaches one device.
#include "platform/ports.h"

#include "platform/cpu.h"
#include "platform/gameport.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "platform/uart.h"

// Port reads and writes first charge machine time, then go to one device by port number. The fixed
// ports are matched before the UARTs are asked, so a fixed port would win a clash. A write that no
// device claims still costs its time and is otherwise dropped.
uint8_t pc_inp(uint16_t port) {
    machine_spend_ns(kPortCostNs);
    switch (port) {
        case 0x42: return timer_read_port42();
        case 0x60: return keyboard_port60();
        case 0x61: return timer_port61();
        case 0x201: return gameport_read();
        default: break;
    }
    if (uart_owns_port(port)) return uart_inp(port);
    return 0xFF;  // nothing decodes the address
}

void pc_outp(uint16_t port, uint8_t value) {
    machine_spend_ns(kPortCostNs);
    switch (port) {
        case 0x20:
            // Only 20h, the PIC's non-specific end-of-interrupt command, is acted on; other values
            // are dropped.
            if (value == 0x20) pic_end_of_interrupt();
            return;
        case 0x42: timer_write_port42(value); return;
        case 0x43: timer_write_port43(value); return;
        case 0x61: timer_write_port61(value); return;
        case 0x201: gameport_write(); return;
        default: break;
    }
    if (uart_owns_port(port)) uart_outp(port, value);
}
