// The high-score table and its file. The file is the master copy: read at every entry into
// the screens, written after every game. A save goes to a fresh file beside the old one that
// is then renamed over it, so an interrupted or failed write never costs the old table.
// A save holds the file's lock, reads the file again and enters into it what this game has
// that the file lacks, by the table's own rules, and adds the games played since the last
// read: two games sharing the file keep each other's entries, as if entered one after the
// other. A file that is there but cannot be read is never saved over: the run plays with the
// default table in memory.
#include "toolkit/services/hisc.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/host_file.h"
#include "toolkit/display/ab.h"

static_assert(std::endian::native == std::endian::little, "the file holds entries as they lie in memory");

HighScoreEntry* HighScoreTable;
uint32_t hisc_plays;
char hisc_file_name[80];
int32_t hisc_last_score;
uint16_t hisc_last_wave;
char hisc_last_extra[51];
uint8_t hisc_ready;
uint8_t hisc_file_kept;
uint32_t hisc_plays_read;

// The file as a save finds it.
static HighScoreEntry HiscFileTable[HighScoreMax];
static uint32_t HiscReadTime;  // the load's time: a save's read dates the missing slots alike

static const char HiscDefaultName[] = "zvkhis.dat";
static const char HiscMagic[8] = {'E', 'N', 'C', 'H', 'I', 'S', 'C', 0x1A};
static const char HiscPlainMagic[8] = {'P', 'X', 'V', 'H', 'I', 'S', 'C', 0x1A};

static const int32_t HiscFirstScore = 10000;
static const int32_t HiscScoreStep = 500;
static const int32_t HiscScoreFloor = 500;

static const uint8_t HiscKeyStart = 0x5C;
static const uint16_t HiscAddends[7] = {0x3A71, 0x1D0B, 0x7E25, 0x0C93, 0x61F7, 0x2B4D, 0x4E19};

void hisc_scramble(uint8_t* bytes, uint16_t count) {
    uint8_t key = HiscKeyStart;
    uint16_t index = 0;
    for (uint16_t i = 0; i < count; i++) {
        bytes[i] ^= key;
        key = (uint8_t)(key + HiscAddends[index]);
        index = index == 6 ? 0 : (uint16_t)(index + 1);
    }
}

void hisc_copy_fill(char* field, const char* text, uint16_t size) {
    if (size == 0) return;
    size_t n = std::strlen(text);
    if (n >= size) {
        std::memcpy(field, text, size - 1u);
        field[size - 1] = 0;
        return;
    }
    std::memcpy(field, text, n + 1);
    for (size_t i = n + 1; i < size; i++) field[i] = (char)(dos_rand() & 0xFF);
}

static void hisc_blank(HighScoreEntry* e, int32_t score, uint32_t now) {
    std::memset(e, 0, sizeof *e);
    e->score = score;
    e->date = now;
    e->wave = 1;
}

// A damaged file may hold text fields without an end; give them one so nothing reads on.
static void hisc_terminate(char* field, size_t size) {
    if (!std::memchr(field, 0, size)) field[size - 1] = 0;
}

static void hisc_default(HighScoreEntry* table, uint32_t now) {
    for (int16_t i = 0; i < HighScoreMax; i++) {
        int32_t score = HiscFirstScore - HiscScoreStep * i;
        hisc_blank(&table[i], score > HiscScoreFloor ? score : HiscScoreFloor, now);
    }
}

// The file is there but unreadable: said once, and kept from every save of this run.
static void hisc_keep_file(const char* why) {
    if (!hisc_file_kept)
        std::fprintf(stderr, "zarvok: cannot read the high-score file '%s' (%s); playing with the default table\n",
                     hisc_file_name, why);
    hisc_file_kept = 1;
}

enum { HISC_READ, HISC_MISSING, HISC_UNREADABLE };

// The file into table and plays, the slots it lacks dated now. When the file cannot be opened
// the table holds the default and plays what it held.
static int16_t hisc_read(HighScoreEntry* table, uint32_t* plays_out, std::string* why, uint32_t now) {
    HostRead how;
    FILE* f = host_open_read(hisc_file_name, &how, why);
    if (!f) {
        hisc_default(table, now);
        return how == HostRead::Missing ? HISC_MISSING : HISC_UNREADABLE;
    }
    char magic[8];
    size_t record = HiscOldRecord;
    bool scrambled = false;
    size_t got = std::fread(magic, 1, sizeof magic, f);
    if (got == sizeof magic && std::memcmp(magic, HiscMagic, sizeof magic) == 0) {
        record = sizeof(HighScoreEntry);
        scrambled = true;
    } else if (!(got == sizeof magic && std::memcmp(magic, HiscPlainMagic, sizeof magic) == 0)) {
        std::fseek(f, 0, SEEK_SET);  // no header: records from the first byte
    }

    std::memset(table, 0, sizeof(HighScoreEntry) * HighScoreMax);
    int16_t count = 0;
    while (count < HighScoreMax) {
        uint8_t* slot = (uint8_t*)&table[count];
        size_t n = std::fread(slot, 1, record, f);
        if (scrambled) hisc_scramble(slot, (uint16_t)record);
        if (n < record) break;  // end of file: this record does not count
        count++;
    }
    uint32_t plays = 0, check = 0;
    bool whole = std::fread(&plays, 1, 4, f) == 4;
    whole = std::fread(&check, 1, 4, f) == 4 && whole;
    *plays_out = whole && plays == check ? plays : 0;
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {  // a read error is not a short file
        *plays_out = 0;
        hisc_default(table, now);
        *why = "read error";
        return HISC_UNREADABLE;
    }

    for (int16_t i = 0; i < HighScoreMax; i++) {
        HighScoreEntry* e = &table[i];
        if (i >= count) {
            hisc_blank(e, 0, now);
            continue;
        }
        hisc_terminate(e->name, sizeof e->name);
        hisc_terminate(e->extra, sizeof e->extra);
        hisc_terminate(e->user_id, sizeof e->user_id);
    }
    return HISC_READ;
}

void hisc_load() {
    std::string why;
    HiscReadTime = (uint32_t)dos_time();
    int16_t got = hisc_read(HighScoreTable, &hisc_plays, &why, HiscReadTime);
    hisc_plays_read = hisc_plays;
    if (got == HISC_MISSING) hisc_save();
    if (got == HISC_UNREADABLE) hisc_keep_file(why.c_str());
}

// Descending by score; equal scores keep the order they were entered in.
static void hisc_sort(HighScoreEntry* table) {
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int16_t i = HighScoreMax - 2; i >= 0; i--) {
            if (table[i].score < table[i + 1].score) {
                HighScoreEntry upper = table[i];
                table[i] = table[i + 1];
                table[i + 1] = upper;
                exchanged = true;
            }
        }
    }
}

// Every entry of the table in memory that the file as read now lacks is entered into it as a
// new game's is: into the last slot when it beats the entry there, then sorted, so it lands
// below the entries of its score. An entry is the same as one of the file's when all its 200
// bytes are; each of the file's entries answers for one of the table's.
static void hisc_merge() {
    uint8_t matched[HighScoreMax];  // the file's entries that answer for one of the table's
    uint8_t added[HighScoreMax];
    std::memset(matched, 0, sizeof matched);
    for (int16_t i = 0; i < HighScoreMax; i++) {
        added[i] = 1;
        for (int16_t j = 0; j < HighScoreMax; j++) {
            if (!matched[j] && std::memcmp(&HighScoreTable[i], &HiscFileTable[j], sizeof(HighScoreEntry)) == 0) {
                matched[j] = 1;
                added[i] = 0;
                break;
            }
        }
    }
    for (int16_t i = 0; i < HighScoreMax; i++) {
        if (!added[i] || HighScoreTable[i].score <= HiscFileTable[HighScoreMax - 1].score) continue;
        HiscFileTable[HighScoreMax - 1] = HighScoreTable[i];
        hisc_sort(HiscFileTable);
    }
    std::memcpy(HighScoreTable, HiscFileTable, sizeof HiscFileTable);
}

static void hisc_say_unsaved(const char* why) {
    std::fprintf(stderr,
                 "zarvok: cannot save the high scores to '%s': %s; the file keeps the table it had, "
                 "without this game's\n",
                 hisc_file_name, why);
}

static bool hisc_write(FILE* f) {
    bool ok = std::fwrite(HiscMagic, 1, sizeof HiscMagic, f) == sizeof HiscMagic;
    for (int16_t i = 0; i < HighScoreMax && ok; i++) {
        HighScoreEntry copy = HighScoreTable[i];
        hisc_scramble((uint8_t*)&copy, sizeof copy);
        ok = std::fwrite(&copy, 1, sizeof copy, f) == sizeof copy;
    }
    ok = ok && std::fwrite(&hisc_plays, 1, 4, f) == 4;
    ok = ok && std::fwrite(&hisc_plays, 1, 4, f) == 4;
    return ok;
}

void hisc_save() {
    hisc_sort(HighScoreTable);
    if (hisc_file_kept) return;
    HostWrite w;
    std::string why;
    if (!host_write_lock(w, hisc_file_name, why)) {
        hisc_say_unsaved(why.c_str());
        return;
    }
    uint32_t plays = hisc_plays_read;
    int16_t got = hisc_read(HiscFileTable, &plays, &why, HiscReadTime);
    if (got == HISC_UNREADABLE) {  // readable when read last, not now: never saved over
        host_write_abandon(w);
        hisc_keep_file(why.c_str());
        return;
    }
    if (got == HISC_READ) {
        hisc_merge();
        hisc_plays = plays + (hisc_plays - hisc_plays_read);
    }
    // The old file stays as it was when the new one cannot be written whole.
    if (!host_write_begin(w, hisc_file_name, why)) {
        host_write_abandon(w);
        hisc_say_unsaved(why.c_str());
        return;
    }
    if (!hisc_write(w.file)) {
        why = std::strerror(errno);
        host_write_abandon(w);
        hisc_say_unsaved(why.c_str());
        return;
    }
    if (!host_write_commit(w, why)) {
        hisc_say_unsaved(why.c_str());
        return;
    }
    hisc_plays_read = hisc_plays;
}

uint16_t hisc_rank(int32_t score) {
    if (score <= HighScoreTable[HighScoreMax - 1].score) return 0;
    uint16_t i = 0;
    while (i < HighScoreMax - 1 && HighScoreTable[i].score >= score) i++;
    return (uint16_t)(i + 1);
}

void hisc_setup() {
    if (!HighScoreTable) {
        HighScoreTable = (HighScoreEntry*)dos_farcalloc(HighScoreMax, sizeof(HighScoreEntry));
        if (!HighScoreTable) {
            AbortClue = "hiscs";
            ab_exit(AB_NO_MEM);
        }
    }
    if (!hisc_file_name[0]) std::strcpy(hisc_file_name, HiscDefaultName);
    hisc_load();
    hisc_ready = 1;
    hisc_show_wave = 1;
}

static bool hisc_leap(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

HiscDate hisc_date(uint32_t date) {
    static const uint8_t MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    HiscDate d;
    uint32_t seconds = date % 86400;
    uint32_t days = date / 86400;
    d.hour = (uint16_t)(seconds / 3600);
    d.minute = (uint16_t)(seconds / 60 % 60);
    d.second = (uint16_t)(seconds % 60);
    uint32_t year = 1970;
    while (days >= (hisc_leap(year) ? 366u : 365u)) days -= hisc_leap(year++) ? 366u : 365u;
    uint16_t month = 0;
    for (;;) {
        uint32_t length = MonthDays[month] + (month == 1 && hisc_leap(year) ? 1u : 0u);
        if (days < length) break;
        days -= length;
        month++;
    }
    d.year = (uint16_t)year;
    d.month = (uint16_t)(month + 1);
    d.day = (uint16_t)(days + 1);
    return d;
}

void hisc_reset() {
    HighScoreTable = nullptr;
    hisc_plays = 0;
    std::memset(hisc_file_name, 0, sizeof hisc_file_name);
    hisc_last_score = 0;
    hisc_last_wave = 0;
    std::memset(hisc_last_extra, 0, sizeof hisc_last_extra);
    hisc_ready = 0;
    hisc_file_kept = 0;
    hisc_plays_read = 0;
    HiscReadTime = 0;
}
