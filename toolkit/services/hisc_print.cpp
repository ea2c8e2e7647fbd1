// The high-score listing on the printer stream; printer errors are not looked at.
#include <cstdarg>
#include <cstdio>

#include "platform/dos.h"
#include "toolkit/services/hisc.h"

// Reloads the table from its file and lists all 100 slots on the printer, piece by piece through
// hisc_prn. The file's name and the texts in its entries pass through hisc_printable first, and
// hisc_date splits the times. hisc_setup must have run before, since hisc_load reads into the
// table it allocates.
static void hisc_prn(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void hisc_prn(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    dos_prn_write(line);
}

// A text from the file as the printer gets it: printable characters only, so a doctored
// file sends no control codes.
static const char* hisc_printable(char* out, const char* text, size_t size) {
    // At most size - 1 characters are copied, so a 31-byte name gives 30 and the end mark always
    // fits. Each other byte becomes one '?', which keeps the length.
    size_t i = 0;
    for (; text[i] && i + 1 < size; i++) out[i] = text[i] >= 32 && text[i] < 127 ? text[i] : '?';
    out[i] = 0;
    return out;
}

void hisc_print(uint8_t extended) {
    if (extended) {
        // Condensed print, then 1/8-inch line spacing.
        dos_prn_putc(0x0F);
        dos_prn_putc(0x1B);
        dos_prn_putc(0x30);
    }
    hisc_load();
    if (extended) hisc_prn("[Extra] ");
    char text[sizeof hisc_file_name];
    hisc_prn("High score listing from file:  %s\n\n", hisc_printable(text, hisc_file_name, sizeof text));
    HiscDate today = hisc_date((uint32_t)dos_time());
    hisc_prn("Printout dated:  %02u/%02u/%02u\n", today.month, today.day, today.year % 100u);
    hisc_prn("\nNo.   Score         Name/Description         Wave       Date/Time     ");
    if (extended) hisc_prn("  Extra Information");
    hisc_prn("\n==== ======= ============================== ====== ===================");
    if (extended) hisc_prn(" ==========================");
    for (uint16_t n = 1; n <= (uint16_t)HighScoreMax; n++) {
        const HighScoreEntry* e = &HighScoreTable[n - 1];
        HiscDate d = hisc_date(e->date);
        char name[sizeof e->name];
        hisc_printable(name, e->name, sizeof name);
        // Each row starts with its line end, so the extra text can still follow on the same line.
        // A row is 70 characters wide, or 121 with a full extra text; slot 100 adds one more.
        hisc_prn("\n%2u: %8lu %-30.30s  %4u  %02u/%02u/%02u - %02u:%02u:%02u", n,
                 (unsigned long)(uint32_t)e->score, name, e->wave, d.month, d.day, d.year % 100u, d.hour,
                 d.minute, d.second);
        char extra[sizeof e->extra];
        if (extended) hisc_prn(" %s", hisc_printable(extra, e->extra, sizeof extra));
    }
    hisc_prn("\n\n**** End Of High Score List.\n");
    dos_prn_flush();
}
