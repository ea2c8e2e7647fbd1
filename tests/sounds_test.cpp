// Sound effects: the tone sequences and their priority, the explosion noise and
// its thinning, the sound switch and the tally tone, read back from the PIT.
#include <gtest/gtest.h>

#include <vector>

#include "game/control/game.h"
#include "platform/dos.h"
#include "platform/timer.h"
#include "tests/test_machine.h"
#include "toolkit/display/tick.h"

namespace {

uint16_t Divisor(uint16_t hz) { return (uint16_t)(1193181 / hz); }
std::vector<uint16_t> Divisors(std::vector<uint16_t> tones) {
    for (uint16_t& t : tones) t = t ? Divisor(t) : 0;
    return tones;
}

const std::vector<uint16_t> Warble = {1500, 1600, 1450, 1700, 1400, 1800, 1350, 1900, 1300, 2000, 1250};
const std::vector<uint16_t> Laser = {6000, 5500, 5000, 4500};
const std::vector<uint16_t> Rescue = {1000, 1500, 1050, 1550, 1100, 1600, 1150, 1650, 1200, 1700};

std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        SoundEnabled = 1;
        soundoff();
    }
    // The divisor sounding after each of n frames, 0 while the gate or data bit is off.
    static std::vector<uint16_t> Frames(int n) {
        std::vector<uint16_t> heard;
        for (int i = 0; i < n; i++) {
            soundframe();
            SpeakerEvent s = speaker_state();
            heard.push_back((s.port61 & 3) == 3 ? s.divisor : 0);
        }
        return heard;
    }
};

TEST_F(Sounds, EachSequencePlaysOneToneAFrameThenStops) {
    struct Case {
        void (*start)();
        const std::vector<uint16_t>* tones;
    } cases[] = {{soundabduct, &Warble}, {soundlaser, &Laser}, {soundrescue, &Rescue}};
    for (const Case& c : cases) {
        c.start();
        EXPECT_EQ(Frames((int)c.tones->size() + 2), Divisors(Join({*c.tones, {0, 0}})));
    }
}

TEST_F(Sounds, ALowerSequenceStartedDuringAHigherOnePlaysAfterIt) {
    soundabduct();
    std::vector<uint16_t> heard = Frames(3);
    soundlaser();
    soundrescue();
    std::vector<uint16_t> rest = Frames(8 + 4 + 10 + 1);
    heard.insert(heard.end(), rest.begin(), rest.end());
    EXPECT_EQ(heard, Divisors(Join({Warble, Laser, Rescue, {0}})));
}

TEST_F(Sounds, ASecondLaserRestartsTheSequence) {
    soundlaser();
    std::vector<uint16_t> heard = Frames(2);
    soundlaser();
    std::vector<uint16_t> rest = Frames(5);
    heard.insert(heard.end(), rest.begin(), rest.end());
    EXPECT_EQ(heard, Divisors(Join({{6000, 5500}, Laser, {0}})));
}

TEST_F(Sounds, AnExplosionCancelsTheRescueForGood) {
    soundrescue();
    Frames(3);
    soundexplode();
    EXPECT_EQ(NoiseFrames, 16);
    for (int frame = 1; frame <= 16; frame++) {
        EXPECT_EQ(Frames(1), std::vector<uint16_t>{0}) << frame;
        EXPECT_EQ(NoiseFrames, 16 - frame);
    }
    EXPECT_EQ(Frames(12), std::vector<uint16_t>(12, 0));
    EXPECT_EQ(speaker_state().port61 & 3, 0);
}

TEST_F(Sounds, SequencesStartedDuringTheNoiseWaitForIt) {
    soundexplode();
    soundlaser();
    Frames(16);
    // The divisors written once the noise is over, whether the gate opened or not.
    std::vector<uint16_t> written;
    for (int i = 0; i < 4; i++) {
        soundframe();
        written.push_back(speaker_state().divisor);
    }
    EXPECT_EQ(written, Divisors(Laser));
}

TEST_F(Sounds, WithSoundOffNothingIsHeardNowOrLater) {
    SoundEnabled = 0;
    soundlaser();
    soundabduct();
    soundexplode();
    EXPECT_EQ(Frames(1), std::vector<uint16_t>{0});
    EXPECT_EQ(NoiseFrames, 0);
    SoundEnabled = 1;
    EXPECT_EQ(Frames(5), std::vector<uint16_t>(5, 0));
}

TEST_F(Sounds, NoiseFlipsTheDataBitLessOftenAsItCountsDown) {
    struct Case {
        uint16_t frames, enabled;
        int expected_flips;   // of 2000 calls
    } cases[] = {{16, 1, 1600}, {8, 1, 800}, {1, 1, 100}, {0, 1, 0}, {16, 0, 0}};
    for (const Case& c : cases) {
        SoundEnabled = c.enabled;
        NoiseFrames = c.frames;
        dos_srand(99);
        int flips = 0;
        for (int i = 0; i < 2000; i++) {
            uint8_t before = speaker_state().port61;
            noisetick();
            uint8_t after = speaker_state().port61;
            EXPECT_EQ(after & 1, 0);   // the gate stays shut: only the data bit moves
            flips += ((before ^ after) & 2) != 0;
        }
        EXPECT_NEAR(flips, c.expected_flips, 80) << c.frames << " " << c.enabled;
        // A random number is drawn on every call while the noise lasts, sound on or off.
        dos_srand(99);
        for (int i = 0; i < (c.frames ? 2000 : 0); i++) dos_rand();
        int expected_next = dos_rand();
        dos_srand(99);
        NoiseFrames = c.frames;
        for (int i = 0; i < 2000; i++) noisetick();
        EXPECT_EQ(dos_rand(), expected_next) << c.frames << " " << c.enabled;
    }
}

TEST_F(Sounds, BonusToneAndSoundoff) {
    soundbonus();
    EXPECT_EQ(speaker_state().port61 & 3, 3);
    EXPECT_EQ(speaker_state().divisor, Divisor(1000));
    soundlaser();
    NoiseFrames = 5;
    soundoff();
    EXPECT_EQ(speaker_state().port61 & 3, 0);
    EXPECT_EQ(NoiseFrames, 0);
    EXPECT_EQ(Frames(1), std::vector<uint16_t>{0});   // the laser was cancelled
    SoundEnabled = 0;
    soundrescue();
    soundbonus();   // with sound off: silence, and the rescue is dropped
    SoundEnabled = 1;
    EXPECT_EQ(Frames(1), std::vector<uint16_t>{0});
}

}  // namespace
