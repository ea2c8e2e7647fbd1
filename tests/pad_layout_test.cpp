/*
 * Checks how a pad's held buttons become key presses and releases, and how the table behind that
 * is read and written as text. A named layout is loaded into a PadMapper, which is fed one mask of
 * held buttons per poll and appends events to a list. The mapper remembers earlier polls, so the
 * tests depend on the order of the masks and begin with a fresh mapper. Stick positions are turned
 * into the same direction bits and merged into the mask beforehand.
 */
#include "frontend/shared/pad_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/shared/key_names.h"

namespace {

// The button's enum number is its bit position in the held mask.
uint32_t bit(PadButton b) { return 1u << static_cast<int>(b); }

// An unknown name is reported as a failure here, but the test carries on with whatever k holds.
uint16_t key(const char* name) {
    uint16_t k = 0;
    EXPECT_TRUE(script_key_by_name(name, &k)) << name;
    return k;
}

// The events as "+Name" / "-Name", in order.
std::string shown(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events) s += (s.empty() ? "" : " ") + std::string(e.down ? "+" : "-") + script_key_name(e.key);
    return s;
}

// Returns a new mapper each time, with no buttons held over from another case.
PadMapper standard() {
    PadLayout l;
    EXPECT_TRUE(pad_layout_named("standard", l));
    return PadMapper(l);
}

TEST(PadLayout, TheStandardLayoutSteersFiresAndOpensAsTheKeysDo) {
    struct Case {
        PadButton button;
        const char* key;
    };
    const Case cases[] = {
        {PadButton::Up, "Up"},       {PadButton::Down, "Down"},   {PadButton::Left, "Left"},
        {PadButton::Right, "Right"}, {PadButton::South, "Space"}, {PadButton::East, "Enter"},
        {PadButton::West, "Tab"},    {PadButton::L, "F2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PadMapper pad = standard();
        std::vector<InputEvent> out;
        pad.update(bit(c.button), true, out);
        // An empty mask means everything was let go, which brings out the release event.
        pad.update(0, true, out);
        EXPECT_EQ(shown(out), std::string("+") + c.key + " -" + c.key);
    }
}

TEST(PadLayout, StartPausesInPlayAndConfirmsInMenusAndBackOpensTheHelpOrQuits) {
    struct Case {
        const char* name;
        std::vector<uint32_t> polls;
        // True while the game's own key handler is in charge: Start then gives P, otherwise Enter.
        bool game_handler;
        const char* events;
    };
    const uint32_t start = bit(PadButton::Start), back = bit(PadButton::Back);
    // Back can't act when pressed, since Start may follow. Alone, it gives both F1 events at its
    // release. Once Start has joined it, the pair gives Esc, with no F1 when Back goes up and no
    // Enter from a Start still held.
    const Case cases[] = {
        {"start in play", {start, 0}, true, "+P -P"},
        {"start in a menu", {start, 0}, false, "+Enter -Enter"},
        {"back alone, on release", {back, back, 0}, true, "+F1 -F1"},
        {"back then start quits", {back, back | start, back, 0}, true, "+Esc -Esc"},
        {"start let go after back", {back, back | start, start, 0}, false, "+Esc -Esc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadMapper pad = standard();
        std::vector<InputEvent> out;
        for (uint32_t held : c.polls) pad.update(held, c.game_handler, out);
        EXPECT_EQ(shown(out), c.events);
    }
    // Start keeps the key it pressed when the game changes hands meanwhile.
    PadMapper pad = standard();
    std::vector<InputEvent> out;
    pad.update(start, false, out);
    // The handler changes while Start is down. Looking the key up again at release would send -P
    // and leave Enter held.
    pad.update(start, true, out);
    pad.update(0, true, out);
    EXPECT_EQ(shown(out), "+Enter -Enter");
}

TEST(PadLayout, TwoButtonsOnOneKeyHoldItUntilBothAreUp) {
    PadMapper pad = standard();
    std::vector<InputEvent> out;
    // The D-pad and the stick both on Up.
    pad.update(bit(PadButton::Up) | pad_stick_bits(0, -30000), true, out);
    // The D-pad is up but the stick still asks for Up, so neither a release nor a second press may
    // appear.
    pad.update(pad_stick_bits(0, -30000), true, out);
    EXPECT_EQ(shown(out), "+Up");
    pad.release(out);
    EXPECT_EQ(shown(out), "+Up -Up");
    // Unplugged while Back is held: no help.
    out.clear();
    pad.update(bit(PadButton::Back), true, out);
    // Releasing through an empty mask would count as letting Back go and give F1; release() drops
    // the pending press instead.
    pad.release(out);
    EXPECT_EQ(shown(out), "");
}

TEST(PadLayout, TheStickFoldsIntoTheDpadPastHalfWay) {
    EXPECT_EQ(pad_stick_bits(0, 0), 0u);
    // The threshold is 16384, half of 32768: 16000 gives nothing. Negative y is up, positive y is
    // down, and a diagonal sets two bits.
    EXPECT_EQ(pad_stick_bits(16000, -16000), 0u);
    EXPECT_EQ(pad_stick_bits(16384, 0), bit(PadButton::Right));
    EXPECT_EQ(pad_stick_bits(-32768, 32767), bit(PadButton::Left) | bit(PadButton::Down));
}

TEST(PadLayout, TheTableIsTextThePlayerChanges) {
    PadLayout l;
    ASSERT_TRUE(pad_layout_named("standard", l));
    std::vector<std::string> errors;
    // Covers lower- and upper-case words, leading spaces, comments and "none" for a button without
    // a key.
    pad_layout_parse("# mine\npad = North J\n  PAD = select F10  # a comment\npad = R none\n", l, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(l.actions[int(PadButton::North)].key, key("J"));
    EXPECT_EQ(l.actions[int(PadButton::Back)].kind, PadAction::Kind::Key);
    EXPECT_EQ(l.actions[int(PadButton::Back)].key, key("F10"));
    // The text round-trips.
    PadLayout back;
    // Reads into a fresh layout, so what the text leaves out would show as a difference below.
    pad_layout_parse(pad_layout_text(l), back, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(pad_layout_text(back), pad_layout_text(l));

    const PadLayout before = l;
    pad_layout_parse("pad = Z Space\npad = South Nokey\nbind = A B\npad = South\n", l, errors);
    // ASSERT, because the indexing below needs all four entries. Line numbers in the messages
    // count from 1.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "1: unknown button 'Z'");
    EXPECT_EQ(errors[1], "2: unknown key 'Nokey'");
    EXPECT_EQ(errors[2], "3: not a 'pad = BUTTON KEY' line");
    EXPECT_EQ(errors[3], "4: 'pad =' wants a button and a key");
    EXPECT_EQ(pad_layout_text(l), pad_layout_text(before));  // bad lines change nothing

    EXPECT_FALSE(pad_layout_named("nonesuch", l));
    ASSERT_TRUE(pad_layout_named("swapped", l));
    // In the standard layout this button gives Enter.
    EXPECT_EQ(l.actions[int(PadButton::East)].key, key("Space"));
    EXPECT_EQ(pad_layout_names().size(), 2u);
}

}  // namespace
