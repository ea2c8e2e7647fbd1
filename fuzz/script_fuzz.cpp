// The script parser: whatever it accepts, written back in the recording format,
// parses again to the same commands.
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/input_script.h"
#include "frontend/shared/script.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The view carries its length, since the input has no terminating zero and may hold zeros
    // inside.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptCommand> first, second;
    std::string error;
    // Rejected text ends the run quietly; only accepted scripts must survive the round trip.
    if (!script_parse(text, "fuzz", first, error)) return 0;
    std::string written;
    for (const ScriptCommand& cmd : first) {
        const std::string line = script_line(cmd);
        // Stops here because an empty form would put a blank line in place of the command.
        if (line.empty()) fuzz_fail("a parsed command has no script form");
        written += line + "\n";
    }
    if (!script_parse(written, "again", second, error)) fuzz_fail(("the written script does not parse: " + error).c_str());
    // Must precede the loop, which indexes second by first's size: three commands written must
    // come back as three.
    if (second.size() != first.size()) fuzz_fail("the written script has another number of commands");
    for (size_t i = 0; i < first.size(); ++i) {
        const ScriptCommand &a = first[i], &b = second[i];
        if (a.tick != b.tick || a.op != b.op || a.key != b.key || a.a != b.a || a.b != b.b || a.text != b.text)
            fuzz_fail(("command differs after writing: " + script_line(a) + " / " + script_line(b)).c_str());
    }
    return 0;
}
