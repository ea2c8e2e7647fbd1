#include "toolkit/display/kbd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "tests/test_machine.h"

namespace {

// Lets the machine run until every queued key byte has been delivered through IRQ 1.
void deliver() {
    for (int i = 0; i < 1000 && keyboard_busy(); i++) machine_spend_ns(100'000);
    ASSERT_FALSE(keyboard_busy());
}

void press(uint16_t key) {
    keyboard_key(key, true);
    deliver();
}

void release(uint16_t key) {
    keyboard_key(key, false);
    deliver();
}

void tap(uint16_t key) {
    press(key);
    release(key);
}

class Kbd : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        bios_vector = pc_getvect(9);
    }
    bool installed() { return !(pc_getvect(9) == bios_vector); }
    PcVector bios_vector;
};

TEST_F(Kbd, KeyStateReadsHeldPressedOrNothing) {
    kbd_install();
    EXPECT_EQ(KeyState[SC_A], 0);
    press(SC_A);
    EXPECT_EQ(KeyState[SC_A], 3);
    release(SC_A);
    EXPECT_EQ(KeyState[SC_A], 2);  // pressed since cleared, not held
    KeyState[SC_A] = 0;
    tap(SC_SPACE);
    EXPECT_EQ(KeyState[SC_SPACE], 2);
    EXPECT_EQ(KeyState[SC_A], 0);
    // The grey cursor keys come with an E0h prefix and drive the same entry as the keypad's.
    press(kKeyExtended | SC_UP);
    EXPECT_EQ(KeyState[SC_UP], 3);
    EXPECT_EQ(KeyState[0x60], 0);
    // No key reaches the BIOS while the handler is in place.
    EXPECT_EQ(kbd_hit(), 0);
}

TEST_F(Kbd, TypematicRepeatSetsAClearedEntryAgain) {
    kbd_install();
    press(SC_K);
    KeyState[SC_K] = 0;
    machine_spend_ns(300'000'000);
    EXPECT_EQ(KeyState[SC_K], 0);
    machine_spend_ns(300'000'000);  // past the typematic delay
    EXPECT_EQ(KeyState[SC_K], 3);
}

TEST_F(Kbd, InstallAndRemoveAreIdempotent) {
    kbd_install();
    PcVector mine = pc_getvect(9);
    EXPECT_TRUE(installed());
    press(SC_L);
    EXPECT_EQ(kbd_install(), 0);   // installs once: the saved vector stays the BIOS's
    EXPECT_EQ(KeyState[SC_L], 3);  // and a second install does not clear the table
    EXPECT_EQ(kbd_remove(), 0);
    EXPECT_FALSE(installed());
    PcVector other;
    other.handler = [] {};
    pc_setvect(9, other);
    EXPECT_EQ(kbd_remove(), 0);  // not installed: harmless
    EXPECT_TRUE(pc_getvect(9) == other);
    pc_setvect(9, bios_vector);
    kbd_install();
    EXPECT_TRUE(pc_getvect(9) == mine);
    EXPECT_EQ(KeyState[SC_L], 0);  // every real install zeroes the table
}

TEST_F(Kbd, ScrollLockHandsTheKeyboardBack) {
    kbd_install();
    press(SC_SCROLLLOCK);
    EXPECT_FALSE(installed());
    EXPECT_EQ(KeyState[SC_SCROLLLOCK], 3);
    release(SC_SCROLLLOCK);
    tap(SC_A);
    EXPECT_EQ(KeyState[SC_SCROLLLOCK], 3);
    EXPECT_EQ(KeyState[SC_A], 0);
    EXPECT_NE(kbd_hit(), 0);  // the BIOS has the key now
    kbd_install();
    EXPECT_EQ(KeyState[SC_SCROLLLOCK], 0);
}

TEST_F(Kbd, XtAcknowledgeKeepsTheSpeakerBits) {
    dos_putenv("KBDXT", "");
    dos_sound(1000);
    std::vector<SpeakerEvent> events;
    speaker_drain(events);
    events.clear();
    kbd_install();
    tap(SC_Z);
    EXPECT_EQ(KeyState[SC_Z], 2);
    speaker_drain(events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(speaker_state().port61 & 3, 3);
}

TEST_F(Kbd, GetkeyCodes) {
    struct Case {
        uint16_t key;
        uint16_t code;
    };
    const Case cases[] = {
        {SC_F1, 315},   {SC_F10, 324}, {SC_ESC, 27}, {SC_ENTER, 13}, {SC_A, 'a'}, {kKeyExtended | SC_UP, 328},
        {SC_DOWN, 336},
    };
    for (const Case& c : cases) {
        tap(c.key);
        EXPECT_EQ(kbd_getkey(), c.code) << "key " << c.key;
    }
    EXPECT_EQ(kbd_hit(), 0);
}

TEST_F(Kbd, GetkeyReleasesTheHandlerAndTakesPushBackFirst) {
    kbd_install();
    kbd_pushkey(KEY_F5);
    kbd_pushkey(KEY_F2);  // replaces the first
    EXPECT_EQ(kbd_getkey(), KEY_F2);
    EXPECT_TRUE(installed());  // a pushed-back key needs no keyboard
    kbd_remove();
    tap(SC_ESC);
    kbd_install();
    EXPECT_EQ(kbd_getkey(), 27);
    EXPECT_FALSE(installed());
    tap(SC_F1);
    kbd_pushkey('x');
    EXPECT_EQ(kbd_getkey(), 'x');
    EXPECT_EQ(kbd_getkey(), KEY_F1);
}

TEST_F(Kbd, FlushEmptiesTheBiosBufferOnly) {
    tap(SC_A);
    tap(SC_F9);
    kbd_install();
    press(SC_P);
    kbd_flush();
    EXPECT_EQ(kbd_hit(), 0);
    EXPECT_TRUE(installed());
    EXPECT_EQ(KeyState[SC_P], 3);
}

PcVector g_exit_bios_vector;

void report_vector_at_exit() {
    std::fprintf(stderr, pc_getvect(9) == g_exit_bios_vector ? "vector restored\n" : "vector kept\n");
}

TEST(KbdExit, RemoveRunsAtExit) {
    EXPECT_EXIT(
        {
            start_test_machine();
            g_exit_bios_vector = pc_getvect(9);
            dos_atexit(report_vector_at_exit);  // runs after the keyboard's own exit function
            kbd_install();
            dos_exit(0);
        },
        ::testing::ExitedWithCode(0), "vector restored");
}

}  // namespace

namespace {

// What a front end asks to tell play (the game's handler) from the menus (the BIOS).
TEST(KbdVector, TheBiosQueryFollowsTheHandlersInstallAndRemove) {
    EXPECT_TRUE(pc_keyboard_vector_is_bios());
    kbd_install();
    EXPECT_FALSE(pc_keyboard_vector_is_bios());
    kbd_remove();
    EXPECT_TRUE(pc_keyboard_vector_is_bios());
}

}  // namespace
