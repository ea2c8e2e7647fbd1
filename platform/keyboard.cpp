// The keyboard, its controller and the BIOS keyboard handler.
//
// Physical keys become set-1 bytes in a queue; the controller latches one byte
// at a time in port 60h (at most one a millisecond, like the serial keyboard
// link) and raises IRQ 1. The most recently pressed key repeats while held.
#include "platform/keyboard.h"

#include <deque>
#include <set>

#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace {

// The gap is counted from the moment a byte is taken, not from when it was latched, so a slow
// handler delays the bytes behind it.
constexpr uint64_t kByteSpacingNs = 1'000'000;
constexpr uint64_t kTypematicDelayNs = 500'000'000;
constexpr uint64_t kTypematicPeriodNs = 91'743'119;  // 10.9 a second
constexpr int kBufferSlots = 16;                     // one stays free, as in the BIOS

std::deque<uint8_t> g_queue;
// Keys now down, as last reported by the front end; keyboard_key uses it to drop repeated reports
// of the same state.
std::set<uint16_t> g_held;
uint8_t g_latched = 0;
// True from latching a byte until keyboard_byte_taken; meanwhile the latch is not overwritten and
// later bytes wait in g_queue.
bool g_pending = false;
uint64_t g_next_byte_ns = 0;
// The key that repeats, or 0 for none.
uint16_t g_repeat_key = 0;
uint64_t g_repeat_at_ns = 0;

// BIOS state.
uint16_t g_buffer[kBufferSlots];
// g_head is the next slot to read and g_tail the next to fill; equal means empty, which is why a
// full buffer must keep one slot free.
int g_head = 0, g_tail = 0;
uint8_t g_shift = 0;          // as 0040:0017
// Set by a prefix byte and used up by the byte after it, since the two arrive in separate
// interrupts.
bool g_e0 = false;

// Make and break codes both carry the prefix: releasing 0xE04B queues E0 CB, pressing it E0 4B.
// The wake is needed because the clock may have planned its next event without these bytes.
void queue_key(uint16_t key, bool down) {
    if (key & kKeyExtended) g_queue.push_back(0xE0);
    uint8_t code = static_cast<uint8_t>(key & 0x7F);
    g_queue.push_back(down ? code : static_cast<uint8_t>(code | 0x80));
    machine_wake();
}

// Characters of the US layout by scan code, unshifted and shifted.
const char kPlain[0x3A] = {0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
                           'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
                           'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,   '\\', 'z', 'x', 'c', 'v',
                           'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};
// Tab has 0 here because translate answers Shift-Tab before it tests for 0.
const char kShifted[0x3A] = {0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   0,
                             'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
                             'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
                             'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};

enum : uint8_t { kRShift = 1, kLShift = 2, kCtrl = 4, kAlt = 8, kScroll = 16, kNum = 32, kCaps = 64 };

bool is_letter(uint8_t scan) {
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

// The (scan, character) pair the BIOS stores for a make code, or 0 for none.
uint16_t translate(uint8_t scan, bool extended) {
    bool shift = g_shift & (kLShift | kRShift), ctrl = g_shift & kCtrl, alt = g_shift & kAlt;
    auto pair = [](uint8_t s, uint8_t c) { return static_cast<uint16_t>((s << 8) | c); };
    if (scan >= 0x3B && scan <= 0x44) {  // F1..F10
        uint8_t n = scan - 0x3B;
        // Alt wins over Ctrl, and Ctrl over Shift. Alt-F3 is scan 3Dh, so n is 2 and the pair is
        // 6A00h.
        if (alt) return pair(0x68 + n, 0);
        if (ctrl) return pair(0x5E + n, 0);
        if (shift) return pair(0x54 + n, 0);
        return pair(scan, 0);
    }
    if (scan == 0x57 || scan == 0x58) {  // F11, F12
        uint8_t n = scan - 0x57;
        if (alt) return pair(0x8B + n, 0);
        if (ctrl) return pair(0x89 + n, 0);
        if (shift) return pair(0x87 + n, 0);
        return pair(0x85 + n, 0);
    }
    if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) {  // cursor block and keypad
        // Shift reverses NumLock: digits come with exactly one of them active. The grey keys never
        // give digits.
        bool digits = !extended && (((g_shift & kNum) != 0) != shift);
        if (digits && !ctrl && !alt) {
            // Indexed from scan 47h; the '-' and '+' only keep the later entries in place, as the
            // condition above excludes 4Ah and 4Eh.
            static const char kPad[] = "789-456+1230.";
            return pair(scan, static_cast<uint8_t>(kPad[scan - 0x47]));
        }
        // The character byte tells the grey cursor keys (E0h) from the same keys on the keypad
        // (0).
        uint8_t c = extended ? 0xE0 : 0;
        if (ctrl) {
            switch (scan) {
                case 0x47: return pair(0x77, c);
                case 0x49: return pair(0x84, c);
                case 0x4B: return pair(0x73, c);
                case 0x4D: return pair(0x74, c);
                case 0x4F: return pair(0x75, c);
                case 0x51: return pair(0x76, c);
                case 0x48: return pair(0x8D, c);
                case 0x50: return pair(0x91, c);
                case 0x52: return pair(0x92, c);
                case 0x53: return pair(0x93, c);
                default: return 0;
            }
        }
        // Grey Up (48h) with Alt becomes 9800h; a keypad key with Alt stores nothing.
        if (alt) return extended ? pair(static_cast<uint8_t>(scan + 0x50), 0) : 0;
        return pair(scan, c);
    }
    if (extended && scan == 0x1C) return pair(0xE0, ctrl ? 10 : 13);  // keypad Enter
    if (extended && scan == 0x35) return pair(0xE0, '/');
    if (scan == 0x4A) return pair(scan, '-');
    if (scan == 0x4E) return pair(scan, '+');
    // The character tables end at 39h, so this bound must stay ahead of every lookup below.
    if (scan >= 0x3A) return 0;
    if (alt) {
        if (is_letter(scan) || (scan >= 0x02 && scan <= 0x0D)) {
            // The digit row is moved clear of the plain scan codes: Alt-1 is 02h + 76h, giving
            // 7800h. Letters keep their scan code with character 0.
            return pair(scan >= 0x02 && scan <= 0x0D ? static_cast<uint8_t>(scan + 0x76) : scan, 0);
        }
        return 0;
    }
    if (ctrl) {
        // Ctrl-C: 'c' - 'a' + 1 is 3, stored as 2E03h.
        if (is_letter(scan)) return pair(scan, static_cast<uint8_t>(kPlain[scan] - 'a' + 1));
        switch (scan) {
            case 0x1C: return pair(scan, 10);        // Ctrl-Enter
            case 0x0E: return pair(scan, 127);       // Ctrl-Backspace
            case 0x01: return pair(scan, 27);
            case 0x1A: return pair(scan, 27);        // Ctrl-[
            case 0x2B: return pair(scan, 28);
            case 0x1B: return pair(scan, 29);
            // The character is 0 but the pair is 0300h, so the handler does not mistake it for "no
            // key".
            case 0x03: return pair(scan, 0);         // Ctrl-@
            case 0x07: return pair(scan, 30);
            case 0x0C: return pair(scan, 31);
            case 0x39: return pair(scan, ' ');
            default: return 0;
        }
    }
    char c = shift ? kShifted[scan] : kPlain[scan];
    if (scan == 0x0F && shift) return pair(scan, 0);  // Shift-Tab
    if (c == 0) return 0;
    // CapsLock swaps the tables for letters only: with Shift it gives 'a' again, while Shift-1
    // stays '!'.
    if ((g_shift & kCaps) && is_letter(scan)) c = shift ? kPlain[scan] : kShifted[scan];
    return pair(scan, static_cast<uint8_t>(c));
}

}  // namespace

void keyboard_reset() {
    g_queue.clear();
    g_held.clear();
    g_pending = false;
    g_latched = 0;
    g_next_byte_ns = 0;
    g_repeat_key = 0;
    g_repeat_at_ns = 0;
    g_head = g_tail = 0;
    g_shift = 0;
    g_e0 = false;
    machine_wake();
}

// Only a change of state queues anything. The newest key takes over the repeat; releasing it ends
// the repeat, and an older key still held does not resume.
void keyboard_key(uint16_t key, bool down) {
    bool held = g_held.count(key) != 0;
    if (down == held) return;
    if (down) {
        g_held.insert(key);
        g_repeat_key = key;
        g_repeat_at_ns = machine_now_ns() + kTypematicDelayNs;
    } else {
        g_held.erase(key);
        if (g_repeat_key == key) g_repeat_key = 0;
    }
    machine_wake();
    queue_key(key, down);
}

// Each call erases the key it releases, so the loop ends, and the program receives a break code
// for every held key.
void keyboard_release_all() {
    while (!g_held.empty()) keyboard_key(*g_held.begin(), false);
}

bool keyboard_busy() { return g_pending || !g_queue.empty(); }

void keyboard_tick(uint64_t now_ns) {
    if (g_repeat_key && now_ns >= g_repeat_at_ns) {
        queue_key(g_repeat_key, true);
        // Counted from now rather than from the missed due time, so a late tick yields one repeat
        // and not a burst.
        g_repeat_at_ns = now_ns + kTypematicPeriodNs;
    }
    if (!g_pending && !g_queue.empty() && now_ns >= g_next_byte_ns) {
        g_latched = g_queue.front();
        g_queue.pop_front();
        g_pending = true;
    }
}

uint64_t keyboard_next_event_ns() {
    // Zero makes every machine_spend_ns catch up, so delivery is tried again until the byte is
    // taken.
    if (g_pending) return 0;
    uint64_t next = g_queue.empty() ? UINT64_MAX : g_next_byte_ns;
    if (g_repeat_key && g_repeat_at_ns < next) next = g_repeat_at_ns;
    return next;
}

// Reading does not clear the latch: the same byte is returned until the next one is latched.
uint8_t keyboard_port60() { return g_latched; }
bool keyboard_byte_pending() { return g_pending; }

// Taken at 5,000,000 ns, the next byte is latched at 6,000,000 ns at the earliest. The wake makes
// the clock recompute its next event.
void keyboard_byte_taken() {
    g_pending = false;
    g_next_byte_ns = machine_now_ns() + kByteSpacingNs;
    machine_wake();
}

bool bios_key_store(uint16_t scan_char) {
    int next = (g_tail + 1) % kBufferSlots;
    // With head 0 and tail 15, next wraps to 0 and the key is refused: 15 keys fit.
    if (next == g_head) return false;  // full: the BIOS beeps and drops the key
    g_buffer[g_tail] = scan_char;
    g_tail = next;
    return true;
}

bool bios_key_available() { return g_head != g_tail; }
// Ctrl-Break stores a pair of 0 as well, so only bios_key_available tells an empty buffer from
// that entry.
uint16_t bios_key_peek() { return bios_key_available() ? g_buffer[g_head] : 0; }

uint16_t bios_key_read() {
    if (!bios_key_available()) return 0;
    uint16_t k = g_buffer[g_head];
    g_head = (g_head + 1) % kBufferSlots;
    return k;
}

void bios_key_flush() { g_head = g_tail; }
uint8_t bios_shift_flags() { return g_shift; }

void bios_keyboard_handler() {
    uint8_t byte = pc_inp(0x60);
    if (byte == 0xE0 || byte == 0xE1) {
        g_e0 = true;
        // The prefix has an interrupt of its own, so it needs its own end-of-interrupt; without it
        // the controller would hold back the byte that follows.
        pc_outp(0x20, 0x20);
        return;
    }
    bool extended = g_e0;
    g_e0 = false;
    bool down = !(byte & 0x80);
    uint8_t scan = byte & 0x7F;
    uint8_t bit = 0;
    switch (scan) {
        // With bit 0 the fake shift falls through to translate, which has no character for it and
        // stores nothing.
        case 0x2A: bit = extended ? 0 : kLShift; break;  // E0 2A is a fake shift
        case 0x36: bit = extended ? 0 : kRShift; break;
        case 0x1D: bit = kCtrl; break;
        case 0x38: bit = kAlt; break;
        default: break;
    }
    if (bit) {
        g_shift = down ? (g_shift | bit) : (g_shift & ~bit);
    } else if (down) {
        bool ctrl = g_shift & kCtrl;
        if (scan == 0x3A) {
            g_shift ^= kCaps;
        } else if (scan == 0x45 && !extended) {
            g_shift ^= kNum;
        } else if (scan == 0x46 && extended && ctrl) {  // Ctrl-Break
            // Flushing first guarantees room for the 0 entry, and both are done before the
            // program's break handler runs.
            bios_key_flush();
            bios_key_store(0);
            pc_call_vector(0x1B);
        } else if (scan == 0x46) {
            g_shift ^= kScroll;
        } else {
            uint16_t k = translate(scan, extended);
            if (k) bios_key_store(k);
        }
    }
    // Programs may read the flags straight from BIOS memory, so the copy there is renewed after
    // every byte except a prefix.
    pc_segment(kSegBiosData)[0x17] = g_shift;
    pc_outp(0x20, 0x20);
}
