// The manual page: the configured zarvok.6.in with its desktop settings
// written from the settings table, and the fixed start time from its constant,
// so the page cannot drift from --help and the settings file.
//
//   zarvok_make_manual IN OUT
//
// IN holds the line ".\" settings table" where the settings go, and words in
// braces for the figures.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "frontend/shared/settings_file.h"
#include "frontend/shared/start_time.h"
#include "platform/machine.h"

namespace {

// Text as roff prints it: dashes as minus signs (so that options can be
// searched and copied), backslashes and quotes as themselves.
std::string roff(const std::string& text) {
    std::string r;
    for (char c : text) {
        if (c == '-') r += "\\-";
        else if (c == '\\') r += "\\e";
        else if (c == '\'') r += "\\(aq";
        else if (c == '"') r += "\\(dq";
        else r += c;
    }
    if (!r.empty() && r[0] == '.') r = "\\&" + r;
    return r;
}

std::string settings_section() {
    std::string out = ".SS Desktop settings\n"
                      "Each also a line of the settings file (see\n.BR SETTINGS ).\n";
    for (const Setting& s : settings_table()) {
        const std::string option = roff("--" + std::string(s.name)), value = settings_value_text(s);
        out += ".TP\n";
        if (s.kind == SettingKind::Switch)
            out += ".BR " + option + " [ =yes | =no ]\n";
        else if (s.kind == SettingKind::Choice)
            out += ".BR " + option + " \" " + roff(value) + "\"\n";
        else
            out += ".BI " + option + " \" " + roff(value) + "\"\n";
        out += roff(s.text) + "\n";
        if (const std::string def = settings_default_text(s); !def.empty()) out += "Default: " + roff(def) + ".\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zarvok_make_manual IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    const std::string marker = ".\\\" settings table\n";
    const size_t at = text.find(marker);
    if (!in || at == std::string::npos) {
        std::fprintf(stderr, "zarvok_make_manual: %s has no line for the settings\n", argv[1]);
        return 1;
    }
    text.replace(at, marker.size(), settings_section());
    const std::pair<std::string, std::string> figures[] = {
        {"{fixed-start-time}", start_time_text(kFixedStartTimeS)},
        {"{max-errors}", std::to_string(kSettingsMaxErrors)},
        {"{max-file-kb}", std::to_string(kSettingsMaxFileBytes / 1024)},
    };
    for (const auto& [word, value] : figures) {
        if (text.find(word) == std::string::npos) {
            std::fprintf(stderr, "zarvok_make_manual: %s lacks %s\n", argv[1], word.c_str());
            return 1;
        }
        for (size_t w; (w = text.find(word)) != std::string::npos;) text.replace(w, word.size(), roff(value));
    }
    std::ofstream out(argv[2]);
    out << text;
    return out.good() ? 0 : 1;
}
