// A long run of the whole game under random held keys: games from the first
// wave to game over, again and again, with the playfield's guard bytes, the
// alien kinds and the lander/human links checked at every frame's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "game/control/game.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "tests/test_machine.h"

namespace {

constexpr long kFrames = 200000;
constexpr uint64_t kStepNs = 1000000;  // input is delivered a byte per step

// The keys of play: Up, Down, Left, Right (grey keys, sent with an E0h
// prefix), A, Z, K, L, Space, Enter and Tab.
const uint16_t kPlayKeys[] = {0xE048, 0xE050, 0xE04B, 0xE04D, 0x1E, 0x2C, 0x25, 0x26, 0x39, 0x1C, 0x0F};
constexpr size_t kKeyCount = sizeof kPlayKeys / sizeof kPlayKeys[0];

// Empty when the frame's end is sound, else what is wrong.
std::string framefault() {
    const uint8_t* block = PlayBuffer - PlayGuard;
    for (uint16_t i = 0; i < PlayGuard; i++)
        if (block[i] != 0 || block[PlayBlockSize - PlayGuard + i] != 0)
            return "guard byte " + std::to_string(i) + " written";
    for (int16_t i = 0; i < AlienMax; i++) {
        const ObjectRecord* a = &AlienTable[i];
        if (a->flag == 0) continue;
        if (a->type < lander || a->type > hunter)
            return "alien " + std::to_string(i) + " of type " + std::to_string(a->type);
        if (a->type != lander) continue;
        if (a->phase == 2 && (a->lockid < 0 || a->lockid >= HumanMax))
            return "lander " + std::to_string(i) + " descends on no human";
        if (a->phase != 3) continue;
        if (a->lockid < 0 || a->lockid >= HumanMax) return "lander " + std::to_string(i) + " lifts no human";
        const ObjectRecord* h = &HumanTable[a->lockid];
        if (h->flag && (h->phase != HumanAbducted || h->lockid != i))
            return "lander " + std::to_string(i) + " lifts human " + std::to_string(a->lockid) +
                   " that is not its own";
    }
    for (int16_t k = 0; k < HumanMax; k++) {
        const ObjectRecord* h = &HumanTable[k];
        if (h->flag == 0) continue;
        if (h->phase < HumanWalking || h->phase > HumanCarried)
            return "human " + std::to_string(k) + " in status " + std::to_string(h->phase);
        if (h->phase != HumanTargeted && h->phase != HumanAbducted) continue;
        if (h->lockid < 0 || h->lockid >= AlienMax)
            return "human " + std::to_string(k) + " linked to no slot";
        const ObjectRecord* a = &AlienTable[h->lockid];
        // A lander shot in this frame leaves its human hanging until the next human update.
        if (h->phase == HumanAbducted && a->flag && a->type == lander && (a->phase != 3 || a->lockid != k))
            return "human " + std::to_string(k) + " hangs below lander " + std::to_string(h->lockid) +
                   " that does not lift it";
    }
    return "";
}

TEST(Soak, TwoHundredThousandFramesOfRandomPlay) {
    unsetenv("_DEBUG");
    start_test_machine();
    initonce();
    std::mt19937 keys(20240615);
    bool held[kKeyCount] = {};

    long games = 0, abductions = 0, waves_won = 0;
    uint16_t highest_wave = 0, first_wave = 0;
    // Games begin in turn at waves 1, 5, 9, ... 21, so every kind of alien
    // comes out (each of those waves refills the humans); every other round of
    // six games has smart bombs to spare, so that waves are won too.
    auto newgame = [&] {
        setupscreen();
        initgame();
        Wave = (uint16_t)(4 * (games % 6));
        if (games / 6 % 2) Bombs = 500;
        first_wave = (uint16_t)(Wave + 1);
        startgame();
        games++;
    };
    newgame();
    for (long frame = 0; frame < kFrames; frame++) {
        // Now and then press or release one of the keys of play.
        if (keys() % 3 == 0) {
            size_t k = keys() % kKeyCount;
            held[k] = !held[k];
            keyboard_key(kPlayKeys[k], held[k]);
        }
        // Let the tick pass before the frame, so its wait ends at its first look.
        uint32_t tick = machine_ticks_since_start();
        while (machine_ticks_since_start() == tick) machine_spend_ns(kStepNs);

        uint16_t wave = Wave;
        if (gameframe() != 0) newgame();
        abductions += FlashColor == 7 && HumanCount != 0;
        if (Wave > highest_wave) highest_wave = Wave;
        waves_won += wave >= first_wave && Wave > wave;

        std::string fault = framefault();
        ASSERT_EQ(fault, "") << "at frame " << frame << " of game " << games << ", wave " << Wave;
    }
    std::printf("soak: %ld games, %ld waves won, highest wave %u, about %ld abductions\n", games, waves_won,
                (unsigned)highest_wave, abductions);
    EXPECT_GT(games, 1);
    EXPECT_GT(waves_won, 0);
}

}  // namespace
