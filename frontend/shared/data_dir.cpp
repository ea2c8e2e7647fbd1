/*
 * Settles where the game keeps its files on the host and keeps the help text there current.
 * data_dir_enter makes the data directory and changes into it, so the relative names used
 * afterwards land there: the help text's, when help_text_refresh is given no dir, and the
 * screenshots' fallback. Paths come from the environment first, then from the password database or
 * the desktop's user-dirs.dirs. A lookup that finds nothing returns an empty string, which callers
 * must test before joining anything to it.
 */
#include "frontend/shared/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/host_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelpName = "readme.zvk";

std::string home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null, so both are
    // checked. pw_dir points into buf; the return copies it out before buf goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// An XDG base directory from its variable, which counts only when absolute.
std::string xdg_dir(const char* variable, const char* fallback_under_home) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    const std::string home = home_dir();
    // An empty home stays empty here; joined, it would name a directory under the root.
    return home.empty() ? std::string() : home + "/" + fallback_under_home;
}

std::string errno_text(int e) { return std::strerror(e); }

// A value of user-dirs.dirs as the shell that reads it sees it: quoted or
// not, "$HOME" at its start standing for the home directory.
std::string user_dir_value(std::string v, const std::string& home) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    for (const char* h : {"${HOME}", "$HOME"}) {
        const size_t n = std::strlen(h);
        // The name must end there or at a slash: with home /home/x, "$HOME/Pictures" gives
        // /home/x/Pictures, while "$HOMES/a" is left as it is.
        if (v.compare(0, n, h) == 0 && (v.size() == n || v[n] == '/')) return home + v.substr(n);
    }
    return v;
}

}  // namespace

std::string data_dir_default(std::string& error) {
    const std::string base = xdg_dir("XDG_DATA_HOME", ".local/share");
    if (base.empty()) {
        error = "no home directory to keep the game's files in (set HOME or use --data-dir DIR)";
        return {};
    }
    return base + "/zarvok";
}

bool data_dir_enter(const std::string& dir, std::string& error) {
    const auto fail = [&](int e) {
        error = "cannot use '" + dir + "' as the data directory: " + errno_text(e) +
                " (choose another with --data-dir DIR)";
        return false;
    };
    if (dir.empty()) return fail(ENOENT);
    // Each missing part is made private, as the XDG directories are meant to be.
    fs::path part;
    for (const fs::path& p : fs::path(dir)) {
        part /= p;
        // For /a/b this tries /, /a and /a/b. EEXIST also covers a plain file in the way, which
        // then fails at the next mkdir or at the chdir.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno);
    }
    if (chdir(dir.c_str()) != 0) return fail(errno);
    if (access(".", W_OK | X_OK) != 0) return fail(errno);
    return true;
}

std::string help_text_source() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path bin = exe.parent_path();
    for (const fs::path& dir : {bin / ZARVOK_HELP_FROM_BINDIR, bin / "share/zarvok"}) {
        const fs::path p = dir / kHelpName;
        if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
    }
    return {};
}

bool help_text_refresh(const std::string& source, std::string& error, const std::string& dir) {
    const std::string target = dir.empty() ? std::string(kHelpName) : dir + "/" + kHelpName;
    std::string why;
    FILE* in = host_open_read(source.c_str(), nullptr, &why);
    if (!in) {
        error = "cannot read the help text '" + source + "': " + why;
        return false;
    }
    struct stat src{}, dst{};
    // Equal times count as current, since a finished copy carries the source's own time. If either
    // file cannot be examined, the copy goes ahead.
    const bool newer_here = fstat(fileno(in), &src) == 0 && stat(target.c_str(), &dst) == 0 &&
                            (dst.st_mtim.tv_sec > src.st_mtim.tv_sec ||
                             (dst.st_mtim.tv_sec == src.st_mtim.tv_sec && dst.st_mtim.tv_nsec >= src.st_mtim.tv_nsec));
    if (newer_here) {
        std::fclose(in);
        return true;
    }
    HostWrite out;
    bool ok = host_write_begin(out, target, why);
    char buf[8192];
    for (size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;) ok = std::fwrite(buf, 1, n, out.file) == n;
    // Read before fclose below can change errno; a reason already given by host_write_begin is
    // kept.
    if (!ok && why.empty()) why = errno_text(errno);
    // fread returns 0 both at the end and on an error; only ferror tells a cut-off read from a
    // whole one.
    if (ok && std::ferror(in)) {
        ok = false;
        why = "cannot read '" + source + "'";
    }
    std::fclose(in);
    // The copy takes the shipped file's time, so only a newer install replaces it.
    const timespec times[2] = {src.st_atim, src.st_mtim};
    // The flush comes first: buffered bytes written after futimens would give the copy a new
    // modification time.
    if (ok && (std::fflush(out.file) != 0 || futimens(fileno(out.file), times) != 0)) {
        ok = false;
        why = errno_text(errno);
    }
    if (ok) ok = host_write_commit(out, why);
    if (!ok) {
        host_write_abandon(out);
        error = "cannot copy the help text to '" + std::string(kHelpName) + "': " + why +
                (fs::exists(kHelpName) ? "; F1 shows the copy already there"
                                                    : "; F1 will say that the file is missing");
    }
    return ok;
}

namespace {

// $(xdg-user-dir NAME)/Zarvok, as pictures_dir says, for XDG_<NAME>_DIR.
std::string user_media_dir(const std::string& name) {
    const std::string home = home_dir();
    const std::string variable = "XDG_" + name + "_DIR";
    std::string dir;
    if (const char* v = std::getenv(variable.c_str())) dir = user_dir_value(v, home);
    const std::string config = xdg_dir("XDG_CONFIG_HOME", ".config");
    if (FILE* in = config.empty() ? nullptr : host_open_read((config + "/user-dirs.dirs").c_str())) {
        char buf[4096];
        const std::string key = variable + "=";
        while (std::fgets(buf, sizeof buf, in)) {
            std::string line = buf;
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            // The key includes the equals sign, so a longer name does not match. A later match
            // replaces an earlier one, and the file overrides the environment variable.
            if (line.compare(start, key.size(), key) != 0) continue;
            std::string value = line.substr(start + key.size());
            // With nothing but blanks, find_last_not_of gives npos, npos + 1 wraps to 0 and the
            // whole value is erased.
            value.erase(value.find_last_not_of(" \t\r\n") + 1);
            dir = user_dir_value(value, home);
        }
        std::fclose(in);
    }
    // Unset, such a directory is the home itself: that is no directory of its own.
    std::error_code ec;
    // equivalent compares the directories themselves, not their spelling, so a link to the home
    // counts as the home too.
    if (dir.empty() || dir[0] != '/' || !fs::is_directory(dir, ec) ||
        (!home.empty() && fs::equivalent(dir, home, ec)))
        return {};
    const std::string ours = dir + "/Zarvok";
    if (mkdir(ours.c_str(), 0755) != 0 && errno != EEXIST) return {};
    // EEXIST above may have meant a plain file or a directory that this user cannot write to.
    if (!fs::is_directory(ours, ec) || access(ours.c_str(), W_OK | X_OK) != 0) return {};
    return ours;
}

}  // namespace

std::string pictures_dir() { return user_media_dir("PICTURES"); }
std::string videos_dir() { return user_media_dir("VIDEOS"); }

std::string screenshot_dir() {
    if (std::string p = pictures_dir(); !p.empty()) return p;
    std::error_code ec;
    // Empty if even the current directory cannot be determined.
    return fs::current_path(ec).string();
}
