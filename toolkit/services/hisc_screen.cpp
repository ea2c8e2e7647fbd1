// The high-score screens: the hall of fame and its browse keys, the recording of a finished
// game, congratulations with name entry, the printouts and a blank text screen. The modes call
// each other; only the outermost call saves the screen, reloads the file and restores.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/dbg.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/tick.h"
#include "toolkit/display/vgaprn.h"
#include "toolkit/display/vgazip.h"
#include "toolkit/services/hisc.h"
#include "toolkit/services/mouse.h"

// Shows and updates the score table through one entry point, hisc_screen, which counts its nesting
// in hisc_depth. A finished game goes to hisc_record, which counts the play and ranks
// hisc_last_score, then to hisc_congratulate if it ranks, which puts the new entry in the last
// slot and leaves sorting and merging to hisc_save. The hall of fame draws 18 slots from
// hisc_first_shown on and hands over to hisc_browse, whose keys change that offset or the column
// flags and redraw by a nested call. The game's results must be set before hisc_screen is entered.
uint16_t hisc_depth;
uint16_t hisc_first_shown;
uint8_t hisc_show_wave, hisc_show_time, hisc_show_user_id;
uint16_t hisc_new_rank;
static ScreenSave HiscSaved;  // the outermost call's screen

static const int16_t HiscColumns = 53;
static const uint16_t HiscRows = 18;
static const uint16_t HiscLastFirst = HighScoreMax - HiscRows;  // 82: slots 83 to 100
static const uint16_t HiscPage = 17;
static const char HiscSeparator[] = "=====================================================";
static_assert(sizeof HiscSeparator - 1 == HiscColumns, "a separator spans the screen");

// The palette entries the screens are drawn in.
enum : int16_t { Grey = 7, DarkGrey = 8, Green = 10, Cyan = 11, Red = 12, Magenta = 13, Yellow = 14, White = 15 };

const char* const hisc_stock_names[HiscStockNames] = {
    "Anonymous Ace",      "Captain Nobody",     "The Phantom Pilot",  "Mystery Flyer",
    "Too Shy To Sign",    "Lander Lunch",       "Humanoid Hero",      "Smart Bomb Sam",
    "Hyperspace Harry",   "Pod Popper",         "Mutant Magnet",      "Planet Keeper",
    "Sir Shoots-A-Lot",   "Quarter Muncher",    "Ace Of Nowhere",     "Left Thumb Legend",
    "Scanner Watcher",    "Bomber Bait",        "The Unnamed One",    "Joystick Jockey",
    "Keyboard Cowboy",    "Laser Lad",          "Laser Lass",         "Fast Fingers",
    "Last Human Standing", "Who Was That?",     "Nameless Gunner",    "Orbit Rookie",
    "Wave Survivor",      "Mr. Reflex",         "Ms. Reflex",         "Abductee Avenger",
    "Rogue Wrangler",     "Hunter Chaser",      "Mine Dodger",        "Enter Name Here",
    "Pilot X",
};

const char* hisc_user_id() {
    // The first variable that is set wins, even with an empty value.
    static const char* const Names[] = {"MAIL_NAME", "USER", "USERID", "UID", "NETID"};
    for (const char* name : Names) {
        const char* value = dos_getenv(name);
        if (value) return value;
    }
    return "<No ID>";
}

static void hisc_at(int16_t column, int16_t row, int16_t colour) {
    vgaprn_gotoxy(column, row);
    PrintState.foreground = colour;
}

// Prints at (column, row), cut at the screen's right edge: the printer does not clip.
static void hisc_text(int16_t column, int16_t row, int16_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
static void hisc_text(int16_t column, int16_t row, int16_t colour, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hisc_at(column, row, colour);
    // Column 45 leaves 53 + 1 - 45 = 9 characters. The finished text goes in as an argument, so a
    // percent sign in a name is not taken for a format. Keep columns at 54 or less: a negative
    // precision counts as none and cuts nothing.
    vgaprn_printf("%.*s", HiscColumns + 1 - column, text);
}

static void hisc_separator(int16_t row) {
    hisc_text(1, row, Grey, "%s", HiscSeparator);
}

// Name, or name and wave, or the user id over the start of it: 30 characters.
static void hisc_name_column(const HighScoreEntry* e, char* column, size_t size) {
    if (hisc_show_wave)
        std::snprintf(column, size, "%-25.25s/%4u", e->name, e->wave);
    else
        std::snprintf(column, size, "%-30.30s", e->name);
    // The id covers at most 25 characters and the dash takes the next one: id "ABC" turns "PLAYER"
    // into "ABC-ER", and a full 25 puts the dash over the slash before the wave.
    if (hisc_show_user_id) {
        size_t n = 0;
        while (n < 25 && e->user_id[n]) n++;
        std::memcpy(column, e->user_id, n);
        column[n] = '-';
    }
}

static void hisc_fame_row(uint16_t r) {
    uint16_t index = (uint16_t)(r + hisc_first_shown);
    if (index > HighScoreMax - 1) index = HighScoreMax - 1;
    const HighScoreEntry* e = &HighScoreTable[index];
    int16_t row = (int16_t)(4 + r);
    char number[8];
    std::snprintf(number, sizeof number, "%2u.", index + 1u);
    number[3] = 0;  // slot 100 shows "100"
    hisc_at(1, row, Green);
    vgaprn_printf("%s", number);
    PrintState.foreground = Yellow;
    vgaprn_printf("%8lu ", (unsigned long)(uint32_t)e->score);
    char column[40];
    hisc_name_column(e, column, sizeof column);
    PrintState.foreground = Cyan;
    vgaprn_printf("%-30.30s", column);
    HiscDate d = hisc_date(e->date);
    if (hisc_show_time)
        hisc_text(45, row, Yellow, "%02u:%02u:%02u", d.hour, d.minute, d.second);
    else
        hisc_text(45, row, Yellow, "%02u/%02u/%02u", d.month, d.day, d.year % 100u);
}

static void hisc_fame() {
    kbd_remove();
    vgaprn_push();
    // Nested calls draw over the rows already there, relying on the opaque text set below to cover
    // the old characters.
    if (hisc_depth == 1) vgaprn_cls(0);
    vgaprn_font_builtin(vgaprn_font_narrow);
    PrintState.background = 0;
    PrintState.opaque = 1;
    PrintState.foreground = Grey;
    hisc_separator(1);
    static const char Title[] = "*** Hall Of Fame ***";
    hisc_text((int16_t)(27 - (sizeof Title - 1) / 2), 2, Red, "%s", Title);
    hisc_separator(3);
    for (uint16_t r = 0; r < HiscRows; r++) hisc_fame_row(r);
    hisc_separator(22);
    if (hisc_last_score > 0) {
        hisc_text(1, 23, Magenta, "Last Game Score: %8lu", (unsigned long)(uint32_t)hisc_last_score);
        // Searched from the bottom because equal scores stand in the order they were entered, so
        // the lowest match is the newest. With the same score in slots 3 and 4, the game just
        // recorded shows #4.
        for (int16_t i = HighScoreMax - 1; i >= 0; i--) {
            if (HighScoreTable[i].score == hisc_last_score) {
                vgaprn_printf(" [Ranked #%u]", i + 1u);
                break;
            }
        }
    }
    hisc_separator(24);
    hisc_text(1, 25, Red, "Press any key to continue...");
    // hisc_redraw comes back here at depth 2 or more, so it draws once and returns; without this
    // test every redraw would stack another browse loop.
    if (hisc_depth == 1) {
        hisc_screen(HISC_BROWSE);
        vgaprn_cls(0);
    }
    vgaprn_pop();
}

static void hisc_redraw() {
    mouse_vga_erase();
    hisc_screen(HISC_FAME);
    mouse_vga();
}

// Starts the pointer where a left click answers as Enter.
static void hisc_pointer_on() {
    mouse_vga_start(0, 0);
    mouse_vga_goto(160, 100);
    mouse_vga_left_key(13);
    kbd_flush();
}

// The movement keys only choose first; the redraw is decided once after the switch. A move against
// either end therefore changes nothing and the loop simply waits for the next key.
static void hisc_browse() {
    hisc_pointer_on();
    for (;;) {
        vgaprn_blink_wait(32, 4, 2, mouse_vga_poll);
        uint16_t key = kbd_getkey();
        uint16_t first = hisc_first_shown;
        bool redraw = false;
        bool done = false;
        switch (key) {
            case KEY_HOME:
                first = 0;
                break;
            case KEY_UP:
                if (first != 0) first--;
                break;
            case KEY_PGUP:
                // A step of 17 on 18 rows keeps one slot in view. The offset is unsigned, so it is
                // compared before subtracting: from 10 the result is 0 instead of a wrapped
                // number.
                first = first > HiscPage ? (uint16_t)(first - HiscPage) : 0;
                break;
            case KEY_END:
                first = HiscLastFirst;
                break;
            case KEY_DOWN:
                if (first + HiscRows <= HighScoreMax - 1) first++;
                break;
            case KEY_PGDN:
                // From 70, 70 + 17 = 87 would pass 82, so the page stops at 82 with slot 100 on
                // the bottom row.
                first = first + HiscPage < HiscLastFirst ? (uint16_t)(first + HiscPage) : HiscLastFirst;
                break;
            case 'T':
            case 't':
                hisc_show_time = !hisc_show_time;
                redraw = true;
                break;
            case 'W':
            case 'w':
                hisc_show_wave = !hisc_show_wave;
                redraw = true;
                break;
            case 'I':
            case 'i':
                if (dbg_level() != 0) {
                    hisc_show_user_id = !hisc_show_user_id;
                    redraw = true;
                } else {
                    done = true;
                }
                break;
            case 5:   // Ctrl-E
            case 12:  // Ctrl-L
            case 20:  // Ctrl-T
                mouse_vga_erase();
                // These return to this loop. The blank screen runs a browse loop of its own, and
                // the key that ends that one does not end this one.
                hisc_screen(key == 5 ? HISC_PRINT_EXTRA : key == 12 ? HISC_PRINT : HISC_BLANK);
                mouse_vga();
                break;
            case 18:  // Ctrl-R
                hisc_load();
                done = true;
                break;
            case 23:  // Ctrl-W
                hisc_save();
                done = true;
                break;
            default:
                done = true;
                break;
        }
        if (first != hisc_first_shown) {
            hisc_first_shown = first;
            redraw = true;
        }
        if (redraw) hisc_redraw();
        if (done) break;
    }
    mouse_vga_stop();
}

// Every 40th game: what the quarters would have come to.
static void hisc_savings() {
    ScreenSave saved = vgazip_fast(0, 0, 320, 200);
    vgaprn_push();
    vgaprn_cls(0);
    vgaprn_font_builtin(vgaprn_font_narrow);
    hisc_text(10, 8, Red, "*** HEY!!!  Guess what??? ***");
    // Four games make a dollar: 40 plays give $10.00.
    hisc_text(10, 12, White, "You have now saved $%lu.00 in", (unsigned long)(hisc_plays / 4));
    hisc_text(10, 13, White, "quarters by playing this game!");
    hisc_text(10, 20, Cyan, "Press any key...");
    tick_wait_n(18);
    hisc_pointer_on();
    vgaprn_blink_wait(32, 4, 2, mouse_vga_poll);
    kbd_getkey();
    mouse_vga_stop();
    vgaprn_pop();
    vgazip_restore(saved);
}

static bool hisc_name_shown(const char* name) {
    // Looks at the 18 best slots, whatever hisc_first_shown is. The comparison stops at the end
    // mark, so the random bytes hisc_copy_fill puts behind a name do not matter.
    for (uint16_t i = 0; i < HiscRows; i++) {
        if (std::strcmp(HighScoreTable[i].name, name) == 0) return true;
    }
    return false;
}

// A stock name that is not on the first page, unless 75 draws all are.
static const char* hisc_stock_name() {
    const char* name = nullptr;
    for (int draws = 0; draws < 75; draws++) {
        // Scales a draw of 0..32767 to an index of 0..36: 16384 * 37 / 32768 = 18.
        name = hisc_stock_names[(int32_t)dos_rand() * HiscStockNames / 32768];
        if (!hisc_name_shown(name)) break;
    }
    return name;
}

static void hisc_remark() {
    // Gives 0 to 5, so the name of the beaten player comes up in four cases of six. Slot 1 still
    // holds the former top score here, because the new entry is stored only after name entry.
    // Blank names, as in the default table, take the last line.
    int32_t r = (int32_t)dos_rand() * 6 / 32768;
    if (r == 0)
        hisc_text(4, 7, Green, "Can you beat that score again?");
    else if (r == 1)
        hisc_text(4, 7, Green, "New top scorer on the charts!");
    else if (HighScoreTable[0].name[0])
        hisc_text(4, 7, Green, "'%s' is beaten!", HighScoreTable[0].name);
    else
        hisc_text(4, 7, Green, "The old top scorer falls at last!");
}

static void hisc_congratulate() {
    kbd_remove();
    vgaprn_push();
    vgaprn_cls(0);
    vgaprn_font_builtin(vgaprn_font_narrow);
    hisc_separator(1);
    PrintState.opaque = 0;
    hisc_at(10, 2, Red);
    vgaprn_printf("Congratulations");
    vgaprn_printf("!!!");
    hisc_separator(3);
    hisc_text(4, 5, Cyan, "Your score of %lu ranks #%u among the top %u!",
              (unsigned long)(uint32_t)hisc_last_score, hisc_new_rank, (unsigned)HighScoreMax);
    vgaprn_printf("\n\n\n");
    if (hisc_new_rank == 1) hisc_remark();
    hisc_separator(9);
    if (hisc_plays % 4 == 0) {
        hisc_separator(23);
        hisc_text(1, 24, Yellow, "Total of %lu games played which equals $%lu.00 saved.",
                  (unsigned long)hisc_plays, (unsigned long)(hisc_plays / 4));
    }
    hisc_text(8, 12, Green, "Please enter your name:");

    PrintState.background = DarkGrey;
    PrintState.opaque = 1;
    char name[64] = "";
    vgaprn_gotoxy(8, 14);
    kbd_flush();
    // Escape discards what was typed. An empty name, or one of spaces alone, gets a stock name.
    if (vgaprn_input(name, 30, 255, kbd_hit, kbd_getkey, kbd_hit) == 27) name[0] = 0;
    const char* start = name;
    while (*start == ' ') start++;
    if (!*start) start = hisc_stock_name();

    // This mode relies on hisc_rank having returned a rank: the score then beats the last slot,
    // which is the entry to give up. No position is needed here, since hisc_save sorts the entry
    // upwards.
    HighScoreEntry* e = &HighScoreTable[HighScoreMax - 1];
    hisc_copy_fill(e->name, start, sizeof e->name);
    hisc_copy_fill(e->extra, hisc_last_extra, sizeof e->extra);
    e->score = hisc_last_score;
    e->wave = hisc_last_wave;
    hisc_copy_fill(e->user_id, hisc_user_id(), sizeof e->user_id);
    // The first byte becomes 0 and the other 76 random. hisc_merge compares all 200 bytes, so they
    // help it tell apart two games that agree in name, score and date.
    hisc_copy_fill(e->filler, "", sizeof e->filler);
    e->date = (uint32_t)dos_time();

    vgaprn_cls(0);
    vgaprn_pop();
    hisc_save();
}

static void hisc_record() {
    kbd_remove();
    // The count must follow the load in the outermost hisc_screen, which would overwrite it.
    // hisc_save adds hisc_plays - hisc_plays_read to the file's count; after a successful save in
    // name entry that difference is 0, so the save below does not count the game twice.
    hisc_plays++;
    if (hisc_plays % 40 == 0) hisc_savings();
    hisc_first_shown = 0;
    uint16_t rank = hisc_rank(hisc_last_score);
    if (rank) {
        hisc_new_rank = rank;
        hisc_screen(HISC_CONGRATS);
    }
    hisc_save();  // the file always holds the new play count
}

static void hisc_video_mode(uint8_t mode) {
    PcRegs regs;
    regs.ah = 0x00;
    regs.al = mode;
    pc_int86(0x10, regs);
}

static void hisc_blank_screen() {
    kbd_remove();
    vgaprn_push();
    // Taken before the switch to text mode, which loses the picture, and put back only once mode
    // 13h is set again.
    ScreenSave saved = vgazip_fast(0, 0, 320, 200);
    hisc_video_mode(0x03);
    ab_clear_console(0);   // black on black
    hisc_screen(HISC_BROWSE);
    hisc_video_mode(0x13);
    vgazip_restore(saved);
    vgaprn_pop();
}

int16_t hisc_screen(uint16_t mode) {
    dos_nosound();
    if (hisc_depth == 0) HiscSaved = vgazip_fast(0, 0, 320, 200);
    hisc_depth++;
    // Capped before ranking and storing, so the score fits its eight-digit column.
    if (hisc_last_score > HiscScoreLimit) hisc_last_score = HiscScoreLimit;
    if (!hisc_ready) hisc_setup();
    // Setup goes first because it allocates the table that hisc_load fills. Nested calls must not
    // load: between the count in hisc_record and the save, that would set hisc_plays back and lose
    // the play.
    if (hisc_depth == 1) hisc_load();
    switch (mode) {
        case HISC_FAME:
            hisc_fame();
            break;
        case HISC_RECORD:
            hisc_record();
            break;
        case HISC_CONGRATS:
            hisc_congratulate();
            break;
        case HISC_BROWSE:
            hisc_browse();
            break;
        case HISC_PRINT:
            hisc_print(0);
            break;
        case HISC_PRINT_EXTRA:
            hisc_print(1);
            break;
        case HISC_BLANK:
            hisc_blank_screen();
            break;
        default:
            break;
    }
    hisc_depth--;
    if (hisc_depth == 0) {
        vgazip_restore(HiscSaved);
        HiscSaved = nullptr;
    }
    return 0;
}

void hisc_screen_reset() {
    hisc_depth = 0;
    hisc_first_shown = 0;
    // hisc_setup turns the wave column on again, but it runs only when hisc_ready is 0, which
    // hisc_reset takes care of.
    hisc_show_wave = hisc_show_time = hisc_show_user_id = 0;
    hisc_new_rank = 0;
    HiscSaved = nullptr;
}
