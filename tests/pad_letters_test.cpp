// The pad's letter picker: each step taps the next character's key, taking
// back the one before with Backspace, and wraps after the space.
#include "frontend/shared/pad_letters.h"

#include <gtest/gtest.h>

namespace {

TEST(PadLetters, StepsThroughTheLettersAndSpaceAndWraps) {
    PadLetters p;
    EXPECT_EQ(p.shown(), 0);
    std::vector<InputEvent> out;
    p.step(out);
    ASSERT_EQ(out.size(), 2u);   // 'a' down and up, nothing to take back
    EXPECT_EQ(out[0].key, 0x1E);
    EXPECT_TRUE(out[0].down);
    EXPECT_FALSE(out[1].down);
    EXPECT_EQ(p.shown(), 'a');
    out.clear();
    p.step(out);
    ASSERT_EQ(out.size(), 4u);   // Backspace, then 'b'
    EXPECT_EQ(out[0].key, 0x0E);
    EXPECT_EQ(out[2].key, 0x30);
    EXPECT_EQ(p.shown(), 'b');
    for (int i = 0; i < 24; ++i) p.step(out);
    EXPECT_EQ(p.shown(), 'z');
    p.step(out);
    EXPECT_EQ(p.shown(), ' ');
    out.clear();
    p.step(out);
    EXPECT_EQ(p.shown(), 'a');
    EXPECT_EQ(out[2].key, 0x1E);
    // Taken: the next step starts a new character, with no Backspace.
    p.accept();
    out.clear();
    p.step(out);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(p.shown(), 'a');
}

}  // namespace
