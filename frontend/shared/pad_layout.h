// A game pad as the PC's keyboard: which key each button presses, as a table
// the player can change, and the two buttons whose key depends on the moment.
//
//   D-pad or left stick ──> the arrow keys (climb, dive, turn, thrust)
//   face buttons        ──> Space (fire), Enter (smart bomb), Tab (hyperspace)
//   shoulder            ──> F2 (hall of fame)
//   Start               ──> P while the game's own keyboard handler is in (play),
//                           Enter while it reads keys through the BIOS (menus)
//   Back                ──> F1 (help) when released; Back held + Start is Esc
//
// The table's text: one "pad = BUTTON KEY" a line, '#' starts a comment; KEY
// is a script key name (key_names.h), "start", "back" or "none".
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/console.h"

enum class PadButton : uint8_t { Up, Down, Left, Right, South, East, West, North, L, R, L2, R2, L3, R3, Start, Back };
constexpr int kPadButtons = 16;

struct PadAction {
    enum class Kind : uint8_t { None, Key, Start, Back };
    Kind kind = Kind::None;
    uint16_t key = 0;  // Kind::Key: the set-1 key
};

struct PadLayout {
    std::array<PadAction, kPadButtons> actions{};
};

// The button's name in the table ("Up" .. "Back"); nullptr past the last.
const char* pad_button_name(int button);
// The layouts a player picks from by name: "standard" (fire on the bottom face
// button), "swapped" (fire on the right one). False for an unknown name.
bool pad_layout_named(std::string_view name, PadLayout& out);
const std::vector<std::string>& pad_layout_names();
// Applies a table's lines over layout; each bad line gives "LINE: why" in errors.
void pad_layout_parse(std::string_view text, PadLayout& layout, std::vector<std::string>& errors);
// The layout as table text, every button a line.
std::string pad_layout_text(const PadLayout& layout);
// What a button does, in a few words for a front end's list of buttons.
std::string pad_action_text(const PadAction& action);

// A stick (-32768 .. 32767 each way) as D-pad bits: pushed past half way.
uint32_t pad_stick_bits(int x, int y);

// Turns the pad's held buttons (a bit a PadButton), read once a poll, into
// key events. Two buttons on one key hold it until both are up.
class PadMapper {
public:
    explicit PadMapper(const PadLayout& layout = PadLayout{}) : layout_(layout) {}
    // Lets go of what the old layout holds, then takes the new one.
    void set_layout(const PadLayout& layout, std::vector<InputEvent>& out);
    // game_handler: the game's own keyboard handler is installed (INT 9 is not the BIOS's).
    void update(uint32_t held, bool game_handler, std::vector<InputEvent>& out);
    // Lets go of everything held, as a pad unplugged would (Back taps no F1).
    void release(std::vector<InputEvent>& out);

private:
    void key(uint16_t key, bool down, std::vector<InputEvent>& out);

    PadLayout layout_;
    uint32_t held_ = 0;
    uint16_t start_key_ = 0;     // what Start pressed, for its release
    bool back_held_ = false, back_used_ = false;
    std::vector<std::pair<uint16_t, int>> keys_held_;  // key, buttons holding it
};
