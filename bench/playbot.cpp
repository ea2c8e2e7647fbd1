// A pilot that watches the world and writes what it does as an input script:
// it dodges bullets and aliens in its way, jumps when a bullet is too close,
// aims at the nearest alien, fires, thrusts towards far ones and bombs
// crowds. The run is the headless one (same start time, same input rules), so
// playing the script back with zarvok --headless repeats it exactly.
//
//   zarvok_playbot TICKS SCRIPT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/shared/input_script.h"
#include "frontend/shared/console.h"
#include "game/control/game.h"

namespace {

FILE* g_out = nullptr;
uint32_t g_end_tick = 0;

// Decides at the first service point of every tick; the console plays what it
// sends there at once, as the headless run plays the script.
class Pilot {
public:
    explicit Pilot(Console& console) : console_(console) {}
    void run() {
        while (console_.advance(console_.tick_start_ns(last_ + 1))) {
            const uint32_t now = console_.tick();
            last_ = now;
            decide(now);
            if (now >= g_end_tick) console_.request_quit();
        }
        std::fclose(g_out);
    }

private:
    void send(uint32_t tick, ScriptOp op, const char* key, int ticks = 0) {
        ScriptCommand cmd;
        cmd.tick = tick;
        cmd.op = op;
        script_key_by_name(key, &cmd.key);
        cmd.a = ticks;
        std::fprintf(g_out, "%s\n", script_line(cmd).c_str());
        console_.schedule(cmd);
    }

    // Holds the keys wanted from this tick on, with down and up on each change.
    void want(uint32_t now, const char* vertical, const char* thrust) {
        const char* keys[2] = {vertical, thrust};
        for (int k = 0; k < 2; k++) {
            if (held_[k] == keys[k]) continue;
            if (held_[k]) send(now, ScriptOp::KeyUp, held_[k]);
            if (keys[k]) send(now, ScriptOp::KeyDown, keys[k]);
            held_[k] = keys[k];
        }
    }

    void decide(uint32_t now) {
        const char* vertical = nullptr;
        const char* thrust = nullptr;
        steer(now, vertical, thrust);
        want(now, vertical, thrust);
    }

    void steer(uint32_t now, const char*& vertical, const char*& thrust) {
        if (Wave == 0 || GameOver) {
            // Title, name entry and hall of fame: Enter starts, accepts and leaves.
            if (now % 20 == 0) send(now, ScriptOp::Tap, "Enter");
            return;
        }
        if (ShipDying || ShipGone) return;
        // The nearest alien in view, and how many are close.
        int best = -1, bestdist = 10000, crowd = 0, near = 0;
        const int shipcol = ShipX - CameraX + 16;
        for (int i = 0; i < AlienMax; i++) {
            const ObjectRecord& a = AlienTable[i];
            if (!a.flag || a.delay != 0) continue;
            const int col = (int16_t)(a.x - CameraX);
            if (col < 0 || col >= PlayWidth) continue;
            crowd++;
            const int d = std::abs(col - shipcol) + 2 * std::abs(a.y - ShipY);
            if (std::abs(col - shipcol) < 24 && std::abs(a.y - ShipY) < 12) near++;
            if (d < bestdist) bestdist = d, best = i;
        }
        if (Bombs > 0 && (crowd >= 4 || near > 0) && now >= bomb_at_) {
            send(now, ScriptOp::Hold, "Enter", 1);
            bomb_at_ = now + 20;
            return;
        }
        // Out of the way of every bullet that would hit within the next frames.
        int threat = 0;
        bool soon = false;
        for (int i = 0; i < ShotMax; i++) {
            const ObjectRecord& t = ShotTable[i];
            if (!t.flag) continue;
            for (int k = 0; k <= 14; k++) {
                const int x = ((t.x + k * (t.dx - 16 * ShipSpeed)) & 16383) / 16;
                const int y = (t.y + k * t.dy) / 16;
                const int dx = (int16_t)((x - ShipX + 512) & 1023) - 512;
                if (dx > -10 && dx < 34 && y > ShipY - 8 && y < ShipY + 12) {
                    threat += y + 2 >= ShipY + 4 ? -1 : 1;
                    if (k <= 3) soon = true;
                    break;
                }
            }
        }
        // Aliens in the way at this speed.
        const int reach = 36 + 4 * std::abs(ShipSpeed);
        for (int i = 0; i < AlienMax; i++) {
            const ObjectRecord& a = AlienTable[i];
            if (!a.flag || a.delay != 0) continue;
            const int dx = (int16_t)((a.x - ShipX + 512) & 1023) - 512;
            const bool infront = ShipSpeed >= 0 ? dx > -12 && dx < reach : dx > -reach + 20 && dx < 34;
            if (infront && a.y > ShipY - 14 && a.y < ShipY + 12) threat += a.y + 4 >= ShipY + 4 ? -1 : 1;
        }
        if (soon && now >= jump_at_) {
            send(now, ScriptOp::Hold, "Tab", 1);   // too late to dodge: jump
            jump_at_ = now + 4;
            return;
        }
        if (threat != 0) {
            vertical = threat < 0 ? "Up" : "Down";
            if (ShipY < 12) vertical = "Down";   // not into a corner
            if (ShipY > 104) vertical = "Up";
            if (now % 2 == 1) send(now, ScriptOp::Tap, "Space");
            return;
        }
        if (best < 0) {
            // Nothing in view: fly on to find them.
            thrust = ShipFacing ? "Left" : "Right";
            return;
        }
        const ObjectRecord& a = AlienTable[best];
        const int col = (int16_t)(a.x - CameraX);
        const bool ahead = ShipFacing ? col < shipcol : col > shipcol;
        const int dy = a.y + 3 - (ShipY + 6);
        if (dy < -2) vertical = "Up";
        else if (dy > 2) vertical = "Down";
        if (!ahead) thrust = col < shipcol ? "Left" : "Right";
        else if (std::abs(col - shipcol) > 120) thrust = ShipFacing ? "Left" : "Right";
        if (ahead && std::abs(dy) < 6 && now % 2 == 1) send(now, ScriptOp::Tap, "Space");
    }

    Console& console_;
    uint32_t last_ = ~0u;
    uint32_t bomb_at_ = 0;
    uint32_t jump_at_ = 0;
    const char* held_[2] = {nullptr, nullptr};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zarvok_playbot TICKS SCRIPT\n");
        return 2;
    }
    g_end_tick = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    g_out = std::fopen(argv[2], "w");
    if (!g_out) {
        std::perror(argv[2]);
        return 2;
    }
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS;  // the headless front end's
    config.echo_console = false;
    static Console console;
    console.power_on(config);
    Pilot pilot(console);
    pilot.run();
    return 0;
}
