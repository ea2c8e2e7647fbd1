// The analogue joystick: the game port's one-shots timed in a counting loop,
// scaled to 0..100 by a calibration the player sets on the text screen.
#include "toolkit/services/joy.h"

#include <cstdlib>
#include <cstring>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/vgapal.h"

// Turns the game port's timing into two axis positions. joy_read runs joy_sample, which leaves raw
// loop counts and the button byte in shared variables, then scales each count through
// JoyCalibration into JoyX and JoyY. joy_calibrate rewrites the axis limits from two corner
// samples, and joy_calibration_screen wraps it in a switch to text mode and back. Port setup
// happens on the first sample, so callers need not call joy_init themselves.
uint16_t JoyPort = 0x201;
uint16_t JoyCounts[2];
uint16_t JoyButtons = 0x30;
int16_t JoyCalibration[6] = {20, 400, 20, 400, 100, 100};
int16_t JoyX, JoyY;

static uint8_t JoyReady;
static uint16_t JoyLoopLimit = 30000;

// Cannot be mistaken for a real count, because counts stay below JoyLoopLimit, 30000.
static const uint16_t JoyNotMeasured = 0xFFFF;
static const uint16_t JoyButtonBits = 0x30;

// Runs once until joy_reset clears JoyReady, so later changes to the environment variable are not
// seen.
void joy_init() {
    if (JoyReady) return;
    JoyPort = 0x201;
    const char* setting = dos_getenv("PXV_JOYSTICK");
    if (setting) {
        const char* p = std::strchr(setting, 'p');
        if (!p) p = std::strchr(setting, 'P');
        // The hexadecimal digits after the first p give the port: "p209" gives 0x209. A setting
        // without a p leaves 0x201.
        if (p) JoyPort = (uint16_t)std::strtol(p + 1, nullptr, 16);
    }
    JoyLoopLimit = 30000;
    JoyReady = 1;
}

void joy_sample() {
    if (!JoyReady) joy_init();
    JoyButtons = pc_inp(JoyPort);
    // An interrupt during the loop would stretch a pass and make the count too low, so interrupts
    // stay off until both axes are timed.
    pc_disable();
    // The write starts the one-shots; the value written does not matter. Each axis bit then stays
    // high for a time that grows with the stick's resistance.
    pc_outp(JoyPort, 0xFF);
    JoyCounts[0] = JoyNotMeasured;
    JoyCounts[1] = JoyNotMeasured;
    for (uint16_t i = 0; i < JoyLoopLimit; i++) {
        uint8_t bits = pc_inp(JoyPort);
        uint8_t running = 0;
        for (int k = 0; k < 2; k++) {
            // An axis already timed keeps its first count while the other is still running.
            if (JoyCounts[k] != JoyNotMeasured) continue;
            if ((bits & (1 << k)) == 0)
                JoyCounts[k] = i;
            else
                running = 1;
        }
        // Ends as soon as both bits have dropped. An axis that stays high keeps JoyNotMeasured
        // when the loop limit is reached.
        if (!running) break;
    }
    pc_enable();
}

// count and the calibration corners as signed 16-bit, the product in 32 bits.
static void joy_scale(int16_t* position, uint16_t count, int16_t minimum, int16_t maximum, int16_t scale) {
    // Equal limits would divide by zero, so the old position is kept.
    if (maximum == minimum) return;
    // With limits 20 and 400 and scale 100, a count of 210 gives 100 * 190 / 380 = 50. Nothing is
    // clamped: a count of 420 gives 105.
    int32_t n = (int32_t)scale * ((int32_t)(int16_t)count - minimum);
    *position = (int16_t)(n / ((int32_t)maximum - minimum));
}

void joy_read() {
    joy_sample();
    joy_scale(&JoyX, JoyCounts[0], JoyCalibration[0], JoyCalibration[1], JoyCalibration[4]);
    joy_scale(&JoyY, JoyCounts[1], JoyCalibration[2], JoyCalibration[3], JoyCalibration[5]);
}

static bool joy_button_down() {
    // Pressed buttons read as 0, so the test is true when either bit is low, as with 0x20.
    return (JoyButtons & JoyButtonBits) != JoyButtonBits;
}

// Shows the live counts until a key or a button; false when the key was Esc.
static bool joy_take_corner(uint16_t corner[2]) {
    do {
        joy_sample();
        dos_printf("\r%5u, %5u", (unsigned)JoyCounts[0], (unsigned)JoyCounts[1]);
    } while (!kbd_hit() && !joy_button_down());
    // Reading the key also removes it from the queue, so it cannot answer the next prompt. A
    // button press leaves no key and goes straight to storing the counts.
    if (kbd_hit() && kbd_getkey() == KEY_ESC) return false;
    corner[0] = JoyCounts[0];
    corner[1] = JoyCounts[1];
    return true;
}

static void joy_set_axis(int16_t* minimum, int16_t* maximum, uint16_t low, uint16_t high) {
    int16_t a = (int16_t)low, b = (int16_t)high;
    // Swapped if the corners were given in reverse, so the minimum stays below the maximum.
    if (a > b) {
        int16_t t = a;
        a = b;
        b = t;
    }
    // Keeps the range at least 1 wide, so joy_scale has a divisor.
    if (a == b) b = (int16_t)(a + 1);
    *minimum = a;
    *maximum = b;
}

void joy_calibrate() {
    uint16_t upper_left[2], lower_right[2];
    dos_printf("Joystick quick calibration.\n\n\n");
    dos_printf("These calibration routines are preliminary, and should take care of most\n");
    dos_printf("joystick calibration needs.  However, they will be supplanted by a more\n");
    dos_printf("easy-to-use and prettier interface at some future date.\n\n");
    dos_printf("NOTE! If the numbers are not changing then you must set the environment\n");
    dos_printf("variable PXV_JOYSTICK=pxxx, where xxx is the port address of your\n");
    dos_printf("joystick (in hexadecimal).\n\n");
    dos_printf("Put joystick in upper left corner, press any key or button...\n");
    if (joy_take_corner(upper_left)) {
        // Waits for the button to be let go; otherwise the same press would be taken for the
        // second corner at once.
        do {
            joy_sample();
        } while (joy_button_down());
        dos_printf("\n\n");
        dos_printf("Put joystick in lower right corner, Press any key or button...\n");
        if (joy_take_corner(lower_right)) {
            // Stored only after both corners are taken, so Esc at either prompt leaves the old
            // calibration whole. The two scales are not touched.
            joy_set_axis(&JoyCalibration[0], &JoyCalibration[1], upper_left[0], lower_right[0]);
            joy_set_axis(&JoyCalibration[2], &JoyCalibration[3], upper_left[1], lower_right[1]);
            dos_printf("\nCalibration complete... Press <Enter>...");
            while (kbd_getkey() != 13) {
            }
            return;
        }
    }
    dos_printf("\n\nCalibration terminated by ESC, press any key.\n");
    kbd_getkey();
}

static void joy_set_mode(uint16_t ax) {
    PcRegs regs;
    regs.ax = ax;
    pc_int86(0x10, regs);
}

void joy_calibration_screen() {
    uint8_t* screen = (uint8_t*)dos_farmalloc(64000);
    if (screen) std::memcpy(screen, pc_segment(kSegVga), 64000);
    uint8_t* palette = (uint8_t*)dos_farmalloc(768);
    // The palette has to be read before the mode switch, which loads default colours. If either
    // allocation fails, that part is simply not restored.
    if (palette) vgapal_get(palette, 256, 0);
    joy_set_mode(0x0003);
    joy_calibrate();
    // Graphics mode comes back first, because setting it clears the screen and resets the palette
    // that are then copied back.
    joy_set_mode(0x0013);
    if (screen) {
        std::memcpy(pc_segment(kSegVga), screen, 64000);
        dos_farfree(screen);
    }
    if (palette) {
        vgapal_set(palette, 256, 0);
        dos_farfree(palette);
    }
}

void joy_reset() {
    static const int16_t Calibration[6] = {20, 400, 20, 400, 100, 100};
    JoyPort = 0x201;
    JoyCounts[0] = JoyCounts[1] = 0;
    JoyButtons = JoyButtonBits;
    for (int i = 0; i < 6; i++) JoyCalibration[i] = Calibration[i];
    JoyX = JoyY = 0;
    JoyReady = 0;
    JoyLoopLimit = 30000;
}
