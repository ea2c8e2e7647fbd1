// The settings file's parser: any text gives at most the allowed number of
// messages, none with a control character in it; the template of what it set
// parses back, with no message, to the same settings; and the template of the
// defaults parses back to the defaults.
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/settings_file.h"
#include "fuzz/fuzz_support.h"

namespace {

bool same_settings(const FrontendOptions& a, const FrontendOptions& b) {
    for (const Setting& s : settings_table()) {
        if (s.flag && a.*s.flag != b.*s.flag) return false;
        if (s.number && a.*s.number != b.*s.number) return false;
    }
    return a.bindings == b.bindings;
}

// The template of o, parsed into fresh settings.
void round_trip(const FrontendOptions& o, const char* what) {
    const std::string text = settings_template(o);
    FrontendOptions back;
    std::vector<std::string> errors;
    settings_parse(text, back, errors);
    if (!errors.empty()) fuzz_fail((std::string(what) + ": the template reads with a message: " + errors[0]).c_str());
    if (!same_settings(o, back)) fuzz_fail((std::string(what) + ": the template reads as other settings").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    round_trip(FrontendOptions{}, "the defaults");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FrontendOptions o;
    std::vector<std::string> errors;
    settings_parse(text, o, errors);
    if (errors.size() > kSettingsMaxErrors + 1) fuzz_fail("more messages than the limit");
    for (const std::string& e : errors)
        for (const char c : e)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fuzz_fail("a control character in a message");
    round_trip(o, "the file's settings");
    return 0;
}
