// The mouse driver calls and the pointer drawn into the mode 13h screen.
#include "toolkit/services/mouse.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/cpu.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"

namespace {

// The arrow's pixels, row by row: 0 transparent, 8 outline, 15 inside.
const char* const Arrow[9] = {"88......", "8F8.....", "8FF8....", "8FFF8...", "8FFFF8..",
                              "8FFFFF8.", "888FF88.", "...8FF8.", "....8888"};

// Expects col 0 to 7 and row 0 to 8, with no check. Column 1 of row 1, "8F8.....", is 'F' and
// gives 15; a '.' gives 0.
int arrow_pixel(int col, int row) {
    char c = Arrow[row][col];
    return c == '8' ? 8 : c == 'F' ? 15 : 0;
}

// Returns a reference, so tests both read and plant pixels through it. The offset is row-major:
// (100, 50) is byte 50 * 320 + 100 = 16100.
uint8_t& pixel(int x, int y) {
    return pc_segment(kSegVga)[y * 320 + x];
}

void fill_screen(uint8_t colour) {
    // One byte for each pixel: 320 * 200 = 64000.
    std::memset(pc_segment(kSegVga), colour, 64000);
}

// Every pixel is the background except the arrow's at (x, y).
void expect_arrow_at(int x, int y, uint8_t background) {
    // Scanning the whole screen also catches an arrow left behind at an earlier position.
    for (int py = 0; py < 200; py++) {
        for (int px = 0; px < 320; px++) {
            // These are the pixel's place within the arrow. For an arrow at (-100, -100), col and
            // row start at 100, so no pixel matches and the screen must be plain background.
            int col = px - x, row = py - y;
            int want = background;
            if (col >= 0 && col < 8 && row >= 0 && row < 9 && arrow_pixel(col, row))
                want = arrow_pixel(col, row);
            // ASSERT leaves this helper at the first wrong pixel, sparing up to 64000 messages;
            // the calling test still goes on.
            ASSERT_EQ(pixel(px, py), want) << "at " << px << "," << py;
        }
    }
}

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        // Colour 5 is neither of the arrow's colours, 8 and 15, so drawn and restored pixels can
        // be told apart.
        fill_screen(5);
    }
};

TEST_F(Mouse, GotoPutsTheArrowsHotSpotThere) {
    mouse_vga_start();
    expect_arrow_at(0, 0, 5);  // the driver starts at the stored position 0, 0
    mouse_vga_goto(160, 100);
    EXPECT_EQ(mouse_vga_x, 160);
    EXPECT_EQ(mouse_vga_y, 100);
    expect_arrow_at(160, 100, 5);
    mouse_vga_stop();
    expect_arrow_at(-100, -100, 5);
}

TEST_F(Mouse, TheArrowStaysFullyOnTheScreen) {
    // The limits are 320 - 8 = 312 and 200 - 9 = 191, each axis on its own: (319, 10) becomes
    // (312, 10).
    const struct {
        int x, y, want_x, want_y;
    } cases[] = {{0, 0, 0, 0},         {311, 190, 311, 190}, {312, 191, 312, 191}, {313, 192, 312, 191},
                 {319, 199, 312, 191}, {319, 10, 312, 10},   {10, 199, 10, 191}};
    mouse_vga_start();
    for (const auto& c : cases) {
        mouse_device_move(c.x, c.y);
        // Moving the device alone doesn't settle the pointer's position; the update takes it over,
        // limits it and redraws the arrow.
        mouse_vga_update();
        EXPECT_EQ(mouse_vga_x, c.want_x) << c.x << "," << c.y;
        EXPECT_EQ(mouse_vga_y, c.want_y) << c.x << "," << c.y;
        expect_arrow_at(c.want_x, c.want_y, 5);
    }
}

TEST_F(Mouse, EachClickGivesOneKey) {
    mouse_vga_start();
    // The poll returns 1 when a key is waiting, and kbd_getkey then takes it. Each click is
    // fetched before the next, so the keys can't be confused.
    EXPECT_EQ(mouse_vga_poll(), 0);
    mouse_device_button(0, true);
    EXPECT_EQ(mouse_vga_poll(), 1);
    EXPECT_EQ(kbd_getkey(), 13);
    EXPECT_EQ(mouse_vga_poll(), 0) << "a held button gives one key only";
    mouse_device_button(0, false);
    EXPECT_EQ(mouse_vga_poll(), 0);
    mouse_device_button(1, true);
    EXPECT_EQ(mouse_vga_poll(), 1);
    EXPECT_EQ(kbd_getkey(), 27);
    mouse_device_button(1, false);
    // Replaces the left button's usual 13 for the clicks that follow.
    mouse_vga_left_key(5);
    mouse_device_button(0, true);
    EXPECT_EQ(mouse_vga_poll(), 1);
    EXPECT_EQ(kbd_getkey(), 5);
    // The next key comes from the keyboard again.
    ASSERT_TRUE(bios_key_store(0x1E61));
    // The poll reports typed keys as well as clicks. The low byte of the stored word, 0x61, is the
    // 'a' that comes back.
    EXPECT_EQ(mouse_vga_poll(), 1);
    EXPECT_EQ(kbd_getkey(), 'a');
}

TEST_F(Mouse, EraseRestoresOnlyWhatTheArrowCovered) {
    mouse_vga_start();
    mouse_vga_goto(100, 50);
    // Text drawn under the transparent corners while the arrow is shown.
    pixel(107, 50) = 9;
    pixel(100, 58) = 9;
    mouse_vga_erase();
    for (int row = 0; row < 9; row++) {
        for (int col = 0; col < 8; col++) {
            // Both planted pixels lie where the arrow has '.': the end of row 0 and the start of
            // row 8. Restoring the full 8 by 9 block would overwrite them with 5.
            bool text = (col == 7 && row == 0) || (col == 0 && row == 8);
            EXPECT_EQ(pixel(100 + col, 50 + row), text ? 9 : 5) << col << "," << row;
        }
    }
}

// No driver: the pointer is drawn top left, never moves and never clicks.
void expect_no_driver(const PcVector& vector) {
    // Replaces the interrupt vector set up with the test machine, so it must come before
    // mouse_init looks for a driver.
    pc_setvect(0x33, vector);
    EXPECT_EQ(mouse_init(), 0);
    mouse_vga_start();
    mouse_device_move(200, 120);
    mouse_vga_goto(160, 100);
    expect_arrow_at(0, 0, 5);
    mouse_device_button(0, true);
    EXPECT_EQ(mouse_vga_poll(), 0);
}

TEST_F(Mouse, NullVectorMeansNoDriver) {
    expect_no_driver(PcVector{});
}

TEST_F(Mouse, VectorAtABareReturnMeansNoDriver) {
    // 0xCF is the x86 IRET instruction. The array is static so the vector doesn't point at a dead
    // stack byte once the test returns.
    static const uint8_t iret[1] = {0xCF};
    expect_no_driver(PcVector{nullptr, iret, 0});
}

const uint8_t BigPixels[21 * 20] = {1};
const MouseImage Big = {21, 20, BigPixels};  // 420 pixels: one row too many

// Refuses just the request of the save buffer's size, so other allocations succeed and the exit
// comes from that one.
bool refuse_savebuf(uint32_t bytes) {
    return bytes != MouseSaveBytes;
}

TEST_F(Mouse, FailuresEndTheProgram) {
    // Each statement runs in a child process, so the heap hook and the replaced image don't reach
    // the next check or test.
    EXPECT_EXIT(
        {
            heap_set_fail_hook(refuse_savebuf);
            mouse_vga_start();
        },
        ::testing::ExitedWithCode(10), "no mem\nclue:'mouse_vga_savebuf'");
    EXPECT_EXIT(
        {
            mouse_vga_start();
            mouse_vga_erase();
            mouse_vga_image = &Big;
            mouse_vga();
        },
        ::testing::ExitedWithCode(105), "generic err\nclue:'mouse_vga: mouse too big'");
}

}  // namespace
