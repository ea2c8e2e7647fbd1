/*
 * Checks a clip's options one at a time and stores them in ClipOptions. A time given in ticks is
 * kept as a plain tick count in from_ns or to_ns with its flag set, so clip_resolve_ticks has to
 * run before those fields are used as nanoseconds. A refused option sets the error and leaves the
 * options as they were.
 */
#include "frontend/shared/clip_options.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace {

// A whole number of at most 9 digits.
bool whole(std::string_view s, uint64_t* out) {
    // Refusing an empty string here is also what rejects a missing part of a time, as in "1::30".
    if (s.empty() || s.size() > 9) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

void clip_resolve_ticks(ClipOptions& clip, int64_t start_time_s) {
    if (clip.from_in_ticks) clip.from_ns = machine_tick_time_ns(start_time_s, clip.from_ns);
    if (clip.to_in_ticks) clip.to_ns = machine_tick_time_ns(start_time_s, clip.to_ns);
    // With the flags cleared, a second call changes nothing instead of converting nanoseconds as
    // if they were ticks.
    clip.from_in_ticks = clip.to_in_ticks = false;
}

bool clip_parse_time(const std::string& text, uint64_t* ns, bool* ticks) {
    std::string_view s = text;
    uint64_t n = 0;
    *ticks = !s.empty() && s.back() == 't';
    if (*ticks) {
        // Ticks take neither colon nor fraction: "1820t" gives 1820, "1:20t" is refused.
        if (!whole(s.substr(0, s.size() - 1), &n)) return false;
        *ns = n;
        return true;
    }
    // The fraction, to the nanosecond.
    uint64_t frac_ns = 0;
    if (const size_t dot = s.find('.'); dot != std::string_view::npos) {
        const std::string_view f = s.substr(dot + 1);
        if (f.empty() || f.size() > 9 || !whole(f, &n)) return false;
        frac_ns = n;
        // Pads to nine digits: ".5" is read as 5 and multiplied by ten eight times, giving
        // 500,000,000 ns.
        for (size_t i = f.size(); i < 9; ++i) frac_ns *= 10;
        // What stands before the dot still has to be a number, so "0.5" passes and ".5" alone does
        // not.
        s = s.substr(0, dot);
    }
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        const size_t colon = s.find(':', at);
        // The piece after the last colon is kept even when empty, so "5:" fails below.
        parts.push_back(s.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    if (parts.size() > 3) return false;
    uint64_t seconds = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!whole(parts[i], &n)) return false;
        // Minutes and seconds after a colon stay under 60.
        if (i > 0 && (parts[i].size() != 2 || n > 59)) return false;
        // "1:02:03" runs 1, 62, 3723 seconds. The first part has no limit of 59, so "90:00" is
        // 5400 seconds.
        seconds = seconds * 60 + n;
    }
    *ns = seconds * 1'000'000'000 + frac_ns;
    return true;
}

bool clip_option_apply(const std::string& name, const std::string& value, ClipOptions& out, std::string& error) {
    const std::string bad = "bad value '" + value + "' for " + name;
    uint64_t a = 0, b = 0;
    if (name == "--video") {
        // The comma operator sets the message and then returns false; the later refusals do the
        // same.
        if (value.empty()) return error = bad, false;
        out.path = value;
    } else if (name == "--video-size") {
        const size_t x = value.find('x');
        // Even sizes: the colour planes are half the size each way.
        if (x == std::string::npos || !whole(value.substr(0, x), &a) || !whole(value.substr(x + 1), &b) || a < 64 ||
            b < 48 || a > 7680 || b > 4320 || a % 2 || b % 2)
            return error = bad + " (WIDTHxHEIGHT, even, from 64x48 to 7680x4320)", false;
        out.width = static_cast<int>(a);
        out.height = static_cast<int>(b);
    } else if (name == "--video-crt") {
        // The value is not looked at; naming the option is enough.
        out.crt = true;
    } else if (name == "--video-fps") {
        if (!whole(value, &a) || a < 1 || a > 240) return error = bad + " (frames a second, 1 to 240)", false;
        out.fps = static_cast<int>(a);
    } else if (name == "--from" || name == "--to") {
        bool ticks = false;
        if (!clip_parse_time(value, &a, &ticks))
            return error = bad + " (seconds, [HH:]MM:SS[.fff], or ticks as 1820t)", false;
        (name == "--from" ? out.from_ns : out.to_ns) = a;
        (name == "--from" ? out.from_in_ticks : out.to_in_ticks) = ticks;
        (name == "--from" ? out.has_from : out.has_to) = true;
    } else {
        return error = "unknown option '" + name + "'", false;
    }
    return true;
}
