// Interrupt vectors, the interrupt flag, hardware interrupt delivery and the
// software interrupt services (video BIOS, time of day, the DOS calls that the
// program makes through INT 21h, and the mouse and expanded-memory drivers).
#include "platform/cpu.h"

#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace {

// Code bytes of the ROM BIOS: offset 0 is a lone IRET.
const uint8_t kBiosRom[4] = {0xCF, 0xFB, 0x90, 0xCF};
// The DOS kernel's default Ctrl-C handler: starts with PUSH AX.
const uint8_t kDosKernel[4] = {0x50, 0x90, 0x90, 0xCF};

PcVector g_vectors[256];
bool g_if = true;
bool g_in_irq = false;
bool g_pic_in_service = false;
bool g_midnight_reported = false;
// Where the last pass over idle polls ended, and the tick edge it waited for.
uint64_t g_idle_passed_ns = 0, g_idle_edge_ns = 0;
void (*g_tick_read_hook)() = nullptr;
uint32_t g_tick_read_last = 0;

void iret_handler() {}

// DOS ends a program on Ctrl-C when nothing took the vector over; here that is an orderly quit.
void dos_ctrl_c_handler() { machine_request_quit(); }

void int10(PcRegs& r) {
    machine_spend_ns(kBiosCostNs);
    switch (r.ah) {
        case 0x00: vga_set_mode(r.al & 0x7F); break;
        case 0x01: vga_set_cursor_shape(r.cx); break;
        case 0x02: vga_set_cursor_pos(r.dl, r.dh); break;
        case 0x03:
            r.cx = vga_cursor_shape();
            r.dl = vga_cursor_column();
            r.dh = vga_cursor_row();
            break;
        case 0x06: bios_video_scroll(true, r.al, r.bh, r.ch, r.cl, r.dh, r.dl); break;
        case 0x07: bios_video_scroll(false, r.al, r.bh, r.ch, r.cl, r.dh, r.dl); break;
        case 0x0E: bios_teletype(r.al); break;
        case 0x0F:
            r.al = vga_mode();
            r.ah = vga_mode() == kModeGraphics ? 40 : 80;
            r.bh = 0;
            break;
        case 0x10:
            if (r.al == 0x12) vga_dac_set_block(r.bx, r.cx, static_cast<const uint8_t*>(r.ptr));
            if (r.al == 0x17) vga_dac_get_block(r.bx, r.cx, static_cast<uint8_t*>(r.ptr));
            if (r.al == 0x10) {
                uint8_t rgb[3] = {r.dh, r.ch, r.cl};
                vga_dac_set_block(r.bx, 1, rgb);
            }
            if (r.al == 0x15) {
                uint8_t rgb[3];
                vga_dac_get_block(r.bx, 1, rgb);
                r.dh = rgb[0];
                r.ch = rgb[1];
                r.cl = rgb[2];
            }
            break;
        default: r.cflag = 1; break;
    }
}

void int1a(PcRegs& r) {
    machine_spend_ns(kBiosCostNs);
    if (r.ah != 0x00) {
        r.cflag = 1;
        return;
    }
    uint32_t t = machine_bios_ticks();
    r.cx = static_cast<uint16_t>(t >> 16);
    r.dx = static_cast<uint16_t>(t);
    bool midnight = !g_midnight_reported && machine_midnight_passed();
    if (midnight) g_midnight_reported = true;
    r.al = midnight ? 1 : 0;
    pc_pokew(kSegBiosData, 0x6C, r.dx);
    pc_pokew(kSegBiosData, 0x6E, r.cx);
    if (t != g_tick_read_last) {
        g_tick_read_last = t;
        if (g_tick_read_hook) g_tick_read_hook();
    }
}

void int21(PcRegs& r) {
    machine_spend_ns(kDosCostNs);
    switch (r.ah) {
        case 0x0E: dos_setdrive(r.dl); r.al = 26; break;
        case 0x19: r.al = static_cast<uint8_t>(dos_getdrive()); break;
        case 0x2A: {
            DosDateTime t = dos_now();
            r.cx = static_cast<uint16_t>(t.year);
            r.dh = static_cast<uint8_t>(t.month);
            r.dl = static_cast<uint8_t>(t.day);
            break;
        }
        case 0x2C: {
            DosDateTime t = dos_now();
            r.ch = static_cast<uint8_t>(t.hour);
            r.cl = static_cast<uint8_t>(t.minute);
            r.dh = static_cast<uint8_t>(t.second);
            r.dl = static_cast<uint8_t>(t.hundredths);
            break;
        }
        case 0x33:
            if (r.al == 0x00) r.dl = dos_break_flag();
            if (r.al == 0x01) dos_set_break_flag(r.dl);
            break;
        default: r.cflag = 1; break;
    }
}

}  // namespace

namespace {
const PcVector kBiosKeyboardVector{&bios_keyboard_handler, kBiosRom, 1};
}  // namespace

bool pc_keyboard_vector_is_bios() { return g_vectors[0x09] == kBiosKeyboardVector; }

void cpu_reset() {
    for (auto& v : g_vectors) v = PcVector{&iret_handler, kBiosRom, 0};
    g_vectors[0x09] = kBiosKeyboardVector;
    g_vectors[0x23] = PcVector{&dos_ctrl_c_handler, kDosKernel, 0};
    const uint8_t* mouse = mouse_driver_segment();
    g_vectors[0x33] = mouse ? PcVector{nullptr, mouse, 0x10} : PcVector{};
    const uint8_t* ems = ems_driver_segment();
    g_vectors[0x67] = ems ? PcVector{nullptr, ems, 0x20} : PcVector{};
    g_if = true;
    g_in_irq = false;
    g_pic_in_service = false;
    g_midnight_reported = false;
    g_idle_passed_ns = g_idle_edge_ns = 0;
    g_tick_read_last = machine_bios_ticks();
}

namespace {

// Every service but the tick count, out of the way of the tick polls.
[[gnu::noinline]] void int86_other(uint8_t intno, PcRegs& r) {
    switch (intno) {
        case 0x10: int10(r); return;
        case 0x21: int21(r); return;
        case 0x33:
            machine_spend_ns(kBiosCostNs);
            if (g_vectors[0x33].segment && g_vectors[0x33].segment == mouse_driver_segment()) mouse_int33(r);
            return;
        case 0x67:
            machine_spend_ns(kBiosCostNs);
            if (g_vectors[0x67].segment && g_vectors[0x67].segment == ems_driver_segment()) ems_int67(r);
            return;
        default:
            machine_spend_ns(kBiosCostNs);
            if (g_vectors[intno].handler) g_vectors[intno].handler();
            return;
    }
}

}  // namespace

void pc_int86(uint8_t intno, PcRegs& r) {
    r.cflag = 0;
    if (intno == 0x1A) {
        int1a(r);  // the frame's tick wait polls it thousands of times a tick
        return;
    }
    int86_other(intno, r);
}

PcVector pc_getvect(uint8_t intno) {
    machine_spend_ns(kDosCostNs);
    return g_vectors[intno];
}

void pc_setvect(uint8_t intno, PcVector v) {
    machine_spend_ns(kDosCostNs);
    g_vectors[intno] = v;
}

void pc_call_vector(uint8_t intno) {
    if (g_vectors[intno].handler) g_vectors[intno].handler();
}

void pc_disable() { g_if = false; }
void pc_enable() { g_if = true; }
bool pc_in_interrupt() { return g_in_irq; }

void pic_end_of_interrupt() { g_pic_in_service = false; }

void pc_deliver_interrupts() {
    if (!g_if || g_in_irq || g_pic_in_service || !keyboard_byte_pending()) return;
    g_in_irq = true;
    g_pic_in_service = true;
    bool saved_if = g_if;
    g_if = false;  // the CPU clears IF on entry; IRET restores it
    if (g_vectors[0x09].handler) g_vectors[0x09].handler();
    g_if = saved_if;
    keyboard_byte_taken();
    g_in_irq = false;
}

void bios_tick_polls_idle(uint16_t seen) {
    if (g_in_irq || static_cast<uint16_t>(machine_bios_ticks()) != seen) return;
    // Each poll spends kBiosCostNs and then reads the count; the ones that end
    // before the next tick edge and before the machine's next event (a service
    // point, keyboard work) read seen and change nothing else.
    const uint64_t now = machine_now_ns();
    uint64_t limit = machine_next_tick_edge_ns();
    if (g_machine_clock.next_event_ns < limit) limit = g_machine_clock.next_event_ns;
    if (limit <= now + kBiosCostNs) return;
    g_machine_clock.now_ns += (limit - 1 - now) / kBiosCostNs * kBiosCostNs;
    g_idle_passed_ns = g_machine_clock.now_ns;
    g_idle_edge_ns = machine_next_tick_edge_ns();
}

void bios_set_tick_read_hook(void (*hook)()) { g_tick_read_hook = hook; }

uint64_t bios_tick_polls_idle_until_ns() {
    // Only the poll after the jump (the one that met the service point) may
    // have run since: anything else spends machine time of its own.
    const uint64_t now = machine_now_ns();
    if (now < g_idle_passed_ns || now - g_idle_passed_ns > kBiosCostNs || now >= g_idle_edge_ns) return 0;
    return g_idle_edge_ns;
}
