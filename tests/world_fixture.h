// Test support for the actor updates: a started game with the ship at rest at
// its start place, flat ground, empty tables and the debug trace in a file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "game/control/game.h"
#include "tests/test_machine.h"

class WorldTest : public ::testing::Test {
public:
    static constexpr int16_t Ground = 110;  // flat terrain row

protected:
    std::string trace_path;

    void SetUp() override {
        trace_path = "/tmp/zvk_world_trace_" + std::to_string(getpid()) + ".txt";
        setenv("_DEBUG", ("5," + trace_path).c_str(), 1);
        start_test_machine();
        initonce();
        initgame();
        Wave = 1;
        WaveRow = WaveTable[0];
        CameraX = 353;
        ShipX = 423;
        ShipY = 64;
        ShipSpeed = 0;
        ShipFacing = 0;
        ShipDying = 0;
        ShipGone = 0;
        BombBlast = 0;
        FlashColor = 0;
        HumanCount = 10;
        TerrainScroll = 0;
        for (int16_t& h : TerrainTable) h = Ground;
    }

    void TearDown() override { std::remove(trace_path.c_str()); }

    // Everything written to the debug console so far.
    std::string Trace() {
        std::fflush(nullptr);
        std::ifstream in(trace_path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    static ObjectRecord* Alien(int16_t slot, uint8_t type, int16_t x, int16_t y) {
        ObjectRecord* a = &AlienTable[slot];
        *a = ObjectRecord{};
        a->flag = 1;
        a->type = type;
        a->x = x;
        a->y = y;
        a->blip = -1;
        a->phase = 1;
        a->timer = 100;  // no shot unless a test asks for one
        a->count = 100;
        return a;
    }

    static ObjectRecord* Human(int16_t slot, int16_t x, int16_t y, int16_t status) {
        ObjectRecord* h = &HumanTable[slot];
        *h = ObjectRecord{};
        h->flag = 1;
        h->x = x;
        h->y = y;
        h->phase = status;
        h->blip = -1;
        h->timer = 40;
        return h;
    }

    // A beam whose hit span is [start, end), flying in the given direction.
    static ObjectRecord* Beam(int16_t slot, int16_t start, int16_t end, int16_t row, bool right) {
        ObjectRecord* l = &LaserTable[slot];
        *l = ObjectRecord{};
        l->flag = 1;
        l->y = row;
        l->count = (int16_t)(end - start);
        l->dx = right ? 30 : -30;
        l->x = right ? end : start;
        return l;
    }

    static int Shots() {
        int n = 0;
        for (int16_t i = 0; i < ShotMax; i++) n += ShotTable[i].flag != 0;
        return n;
    }

    static int Pixel(int16_t column, int16_t row) { return PlayBuffer[row * PlayWidth + column]; }
};
