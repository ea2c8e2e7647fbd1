// The high-score table, its file and its screens.
#pragma once
#include <cstddef>
#include <cstdint>

// One slot, 200 bytes; the file holds it byte for byte (little-endian numbers).
struct HighScoreEntry {
    int32_t score;  // compared signed, shown unsigned
    uint32_t date;  // calendar time in seconds since 1970 (machine local time)
    uint16_t wave;
    char name[31];
    char extra[51];
    char user_id[31];
    char filler[77];
};
static_assert(sizeof(HighScoreEntry) == 200, "HighScoreEntry is 200 bytes");
static_assert(offsetof(HighScoreEntry, name) == 10 && offsetof(HighScoreEntry, extra) == 41 &&
                  offsetof(HighScoreEntry, user_id) == 92 && offsetof(HighScoreEntry, filler) == 123,
              "HighScoreEntry layout");

constexpr int16_t HighScoreMax = 100;
constexpr uint16_t HiscOldRecord = 92;    // score through extra: the older files' records
constexpr uint32_t HiscFileSize = 20016;  // magic, 100 scrambled entries, counter twice
constexpr int32_t HiscScoreLimit = 99999999;

extern HighScoreEntry* HighScoreTable;  // slot 1 is index 0; allocated on first use
extern uint32_t hisc_plays;
extern uint32_t hisc_plays_read;  // hisc_plays as last read or saved: a save adds what came since
extern char hisc_file_name[80];
// The game just ended, set before the screens are called.
extern int32_t hisc_last_score;
extern uint16_t hisc_last_wave;
extern char hisc_last_extra[51];

// Screen state, kept for the run.
extern uint8_t hisc_ready;         // hisc_setup has run
extern uint8_t hisc_file_kept;     // the file was there but unreadable: no save this run
extern uint16_t hisc_depth;        // active hisc_screen calls
extern uint16_t hisc_first_shown;  // slot index at the top of the hall of fame, 0..82
extern uint8_t hisc_show_wave, hisc_show_time, hisc_show_user_id;
extern uint16_t hisc_new_rank;  // rank of the game just recorded, for name entry
constexpr uint16_t HiscStockNames = 37;
extern const char* const hisc_stock_names[HiscStockNames];

// Power-on state: no table, no file name, no game recorded (hisc.cpp), and
// no screen open (hisc_screen.cpp).
void hisc_reset();
void hisc_screen_reset();
void hisc_setup();
void hisc_load();
// Under the file's lock: reads the file again, enters into it every entry of the table in
// memory that it lacks (by rank, as name entry does), adds the games played since the last
// read or save, writes it and makes the result the table in memory.
void hisc_save();
void hisc_scramble(uint8_t* bytes, uint16_t count);
void hisc_copy_fill(char* field, const char* text, uint16_t size);
// 0 when the score does not make the table, else its rank 1..100.
uint16_t hisc_rank(int32_t score);

// A calendar time split into its fields (month and day from 1, year in full).
struct HiscDate {
    uint16_t year, month, day, hour, minute, second;
};
HiscDate hisc_date(uint32_t date);

// The screens' modes.
enum : uint16_t {
    HISC_FAME = 40,         // hall of fame, with the browse loop at the outermost level
    HISC_RECORD = 50,       // record the game just ended
    HISC_CONGRATS = 60,     // congratulations and name entry
    HISC_BROWSE = 70,       // browse loop
    HISC_PRINT = 80,        // listing on the printer
    HISC_PRINT_EXTRA = 81,  // listing with the extra information
    HISC_BLANK = 90         // blank text screen with the browse loop
};
int16_t hisc_screen(uint16_t mode);
// The listing on the printer; extended adds the extra information.
void hisc_print(uint8_t extended);
const char* hisc_user_id();
