/*
 * Converts between 19-character date texts and seconds counted from 1970-01-01T00:00:00, without
 * time zones or leap seconds. Parsed texts and the host's local clock both go through the same
 * calendar sum, and the text is made by reading that count back as UTC, so the fields come out
 * unchanged.
 */
#include "frontend/shared/start_time.h"

#include <ctime>

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Sums whole years, then whole months, then days: 1980-01-01 is 10 * 365 + 2 leap days = 3652
// days, or 315532800 seconds.
int64_t calendar_seconds(int y, int mo, int d, int h, int mi, int s) {
    int64_t days = 0;
    for (int yy = 1970; yy < y; ++yy) days += leap(yy) ? 366 : 365;
    for (int mm = 1; mm < mo; ++mm) days += days_in_month(y, mm);
    days += d - 1;
    return ((days * 24 + h) * 60 + mi) * 60 + s;
}

// Signs and spaces fail too. There is no overflow check, so pass short fields; the parser's have
// at most four digits.
bool digits(std::string_view s, int* out) {
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

bool start_time_parse(std::string_view s, int64_t* out) {
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return false;
    int f[6];
    const int pos[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i)
        if (!digits(s.substr(pos[i], len[i]), &f[i])) return false;
    // The month is checked before days_in_month uses it as an array index.
    if (f[0] < 1980 || f[0] > 2099 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > days_in_month(f[0], f[1]) ||
        f[3] > 23 || f[4] > 59 || f[5] > 59)
        return false;
    *out = calendar_seconds(f[0], f[1], f[2], f[3], f[4], f[5]);
    return true;
}

std::string start_time_text(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);  // the seconds count local time as if it were UTC
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

int64_t start_time_host_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return calendar_seconds(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}
