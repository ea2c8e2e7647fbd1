// Software interrupts, the interrupt vectors and the interrupt flag.
#pragma once
#include <cstdint>

// The registers of a software interrupt call. ptr stands for the far pointer
// ES:DX (or ES:DI) that some services take or return.
struct PcRegs {
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
    uint16_t si = 0, di = 0, es = 0;
    uint16_t cflag = 0;              // carry flag on return
    void* ptr = nullptr;
    PcRegs() : ax(0), bx(0), cx(0), dx(0) {}
};

// Power-on state: every vector at its BIOS, DOS or driver handler, IF set,
// no interrupt in service. Runs after the drivers' resets.
void cpu_reset();

// INT n. Implemented: 10h (video: 00h mode, 01h/02h/03h cursor, 06h/07h scroll
// up/down, 0Eh teletype, 0Fh mode, 1010h/1015h one DAC entry, 1012h/1017h a DAC
// block), 1Ah (00h tick count), 21h (0Eh/19h drive, 2Ah date, 2Ch time, 33h break
// flag), 33h (mouse) and 67h (expanded memory) while their driver holds the vector;
// an unknown function of 10h, 1Ah or 21h returns with carry set. Any other n calls
// the handler in its vector. The vectors themselves are read and set with
// pc_getvect and pc_setvect, not through INT 21h.
void pc_int86(uint8_t intno, PcRegs& regs);
// A tick wait that polls INT 1Ah AH=00h with nothing else to do between polls:
// the machine time of every poll that would read the low word seen again (and
// meet no service point or device event on the way) passes at once. The next
// poll then sees what it would have seen at its own time; nothing else
// observes the polls passed over.
void bios_tick_polls_idle(uint16_t seen);
// While the machine stands in such a wait (nothing but its polls has run
// since it last passed some over), the machine time of the tick edge that
// ends it; else 0. Until then only input can make the program do anything,
// so a host may sleep until that edge's time comes.
uint64_t bios_tick_polls_idle_until_ns();
// Called when INT 1Ah AH=00h hands the program a tick count it has not read
// before (nullptr: nobody asks). A program that draws a frame a tick has
// finished the last one by then: a host looks at the screen of the tick that
// ended. It must not change the machine.
void bios_set_tick_read_hook(void (*hook)());

// A far code pointer. handler runs when the interrupt fires. segment/offset
// point at the handler's code in emulated memory where the checks need it:
// segment[offset] is the first code byte (0xCF = IRET), and a device driver's
// header lies at the start of its segment.
struct PcVector {
    void (*handler)() = nullptr;
    const uint8_t* segment = nullptr;
    uint16_t offset = 0;
};
inline bool operator==(const PcVector& a, const PcVector& b) {
    return a.handler == b.handler && a.segment == b.segment && a.offset == b.offset;
}

PcVector pc_getvect(uint8_t intno);            // what INT 21h AH=35h does
void pc_setvect(uint8_t intno, PcVector v);    // what INT 21h AH=25h does
// INT 9 points at the BIOS's own keyboard handler (no program has hooked it):
// a front end can tell a game reading keys through the BIOS from one with a
// handler of its own without looking into the game.
bool pc_keyboard_vector_is_bios();
// Calls the handler of a vector as INT n would (used by the BIOS for 1Bh, 23h).
void pc_call_vector(uint8_t intno);

void pc_disable();                             // CLI
void pc_enable();                              // STI

// Hardware interrupts: IRQ 1, the keyboard, is the only line; its pending byte
// lives in the keyboard controller (keyboard_byte_pending).
void pc_deliver_interrupts();                  // called at every operation boundary
bool pc_in_interrupt();                        // a hardware interrupt handler is running
void pic_end_of_interrupt();                   // OUT 20h, 20h (ports.cpp)
