// The manual page: the configured zarvok.6.in with its OPTIONS section
// written from the command line's table and the desktop settings' table, and
// its figures from their constants, so the page cannot drift from --help and
// the settings file.
//
//   zarvok_make_manual IN OUT
//
// IN holds the line ".\" options table" where the options go, and words in
// braces for the figures.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "frontend/shared/command_line.h"
#include "frontend/shared/settings_file.h"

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

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The value's names (FILE, N, PORT: the capitals of value) in italics where
// text names them as words, as a manual writes an argument.
std::string emphasise(std::string text, const std::string& value) {
    for (size_t at = 0; at < value.size();) {
        size_t end = at;
        while (end < value.size() && std::isupper(static_cast<unsigned char>(value[end]))) ++end;
        if (end == at || (end < value.size() && word_char(value[end])) || (at > 0 && word_char(value[at - 1]))) {
            at = std::max(end, at + 1);
            continue;
        }
        const std::string word = value.substr(at, end - at), shown = "\\fI" + word + "\\fR";
        for (size_t w = 0; (w = text.find(word, w)) != std::string::npos;) {
            const bool whole = (w == 0 || !word_char(text[w - 1])) &&
                               (w + word.size() == text.size() || !word_char(text[w + word.size()]));
            if (!whole) {
                w += word.size();
                continue;
            }
            text.replace(w, word.size(), shown);
            w += shown.size();
        }
        at = end;
    }
    return text;
}

std::string settings_entries() {
    std::string out = "Each setting is also a line of the settings file (see\n.BR SETTINGS ).\n";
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

std::string options_section() {
    const auto figures = command_line_figures(false);
    std::string out;
    for (int section = 0; section <= static_cast<int>(OptionSection::Information); ++section) {
        const auto s = static_cast<OptionSection>(section);
        out += ".SS " + std::string(option_section_title(s)) + "\n";
        if (s == OptionSection::Desktop) out += settings_entries();
        for (const ProgramOption& o : program_options()) {
            if (o.section != s) continue;
            const std::string name = roff(o.name);
            out += ".TP\n";
            if (o.takes == OptionValue::Required)
                out += ".BI " + name + " \" " + roff(o.value) + "\"\n";
            else if (o.takes == OptionValue::Optional)
                out += ".BR " + name + " [ =\\fI" + roff(o.value) + "\\fR ]\n";
            else if (o.short_name)
                out += ".BR " + roff(o.short_name) + " \", \" " + name + "\n";
            else
                out += ".B " + name + "\n";
            const std::string text = roff(command_line_fill(o.text, figures));
            out += (o.value ? emphasise(text, o.value) : text) + "\n";
        }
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
    const std::string marker = ".\\\" options table\n";
    const size_t at = text.find(marker);
    if (!in || at == std::string::npos) {
        std::fprintf(stderr, "zarvok_make_manual: %s has no line for the options\n", argv[1]);
        return 1;
    }
    text.replace(at, marker.size(), options_section());
    const std::pair<std::string, std::string> figures[] = {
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
