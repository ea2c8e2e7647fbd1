// The PC's clock at power-on as the command lines write it,
// YYYY-MM-DDTHH:MM:SS. The PC keeps local time and knows no zones, so the
// machine counts it as seconds since 1970 as if it were UTC.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// False for anything but a time a DOS clock can hold (years 1980-2099).
bool start_time_parse(std::string_view text, int64_t* seconds);
std::string start_time_text(int64_t seconds);
// The host's local time now.
int64_t start_time_host_now();
