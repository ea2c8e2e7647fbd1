#include "frontend/shared/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kHelpName = "readme.zvk";

std::string home_dir() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// An XDG base directory from its variable, which counts only when absolute.
std::string xdg_dir(const char* variable, const char* fallback_under_home) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    const std::string home = home_dir();
    return home.empty() ? std::string() : home + "/" + fallback_under_home;
}

std::string errno_text(int e) { return std::strerror(e); }

// A value of user-dirs.dirs as the shell that reads it sees it: quoted or
// not, "$HOME" at its start standing for the home directory.
std::string user_dir_value(std::string v, const std::string& home) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    for (const char* h : {"${HOME}", "$HOME"}) {
        const size_t n = std::strlen(h);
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

bool help_text_refresh(const std::string& source, std::string& error) {
    struct stat src{}, dst{};
    if (stat(source.c_str(), &src) != 0) {
        error = "cannot read the help text '" + source + "': " + errno_text(errno);
        return false;
    }
    if (stat(kHelpName, &dst) == 0 && (dst.st_mtim.tv_sec > src.st_mtim.tv_sec ||
                                       (dst.st_mtim.tv_sec == src.st_mtim.tv_sec &&
                                        dst.st_mtim.tv_nsec >= src.st_mtim.tv_nsec)))
        return true;
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        error = "cannot read the help text '" + source + "'";
        return false;
    }
    // Written aside and renamed, so the viewer never meets half a file.
    char tmp[] = "readme.zvk.XXXXXX";
    const int fd = mkstemp(tmp);
    if (fd < 0) {
        error = std::string("cannot copy the help text: ") + errno_text(errno);
        return false;
    }
    const std::string data = text.str();
    const timespec times[2] = {src.st_atim, src.st_mtim};
    bool ok = fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && futimens(fd, times) == 0;
    int e = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && rename(tmp, kHelpName) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        unlink(tmp);
        error = std::string("cannot copy the help text: ") + errno_text(e);
    }
    return ok;
}

std::string pictures_dir() {
    const std::string home = home_dir();
    std::string pictures;
    if (const char* v = std::getenv("XDG_PICTURES_DIR")) pictures = user_dir_value(v, home);
    const std::string config = xdg_dir("XDG_CONFIG_HOME", ".config");
    if (!config.empty()) {
        std::ifstream in(config + "/user-dirs.dirs");
        for (std::string line; std::getline(in, line);) {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            static const std::string key = "XDG_PICTURES_DIR=";
            if (line.compare(start, key.size(), key) != 0) continue;
            std::string value = line.substr(start + key.size());
            value.erase(value.find_last_not_of(" \t\r") + 1);
            pictures = user_dir_value(value, home);
        }
    }
    // Unset, the pictures directory is the home itself: that is no pictures directory.
    std::error_code ec;
    if (pictures.empty() || pictures[0] != '/' || !fs::is_directory(pictures, ec) ||
        (!home.empty() && fs::equivalent(pictures, home, ec)))
        return {};
    const std::string dir = pictures + "/Zarvok";
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return {};
    if (!fs::is_directory(dir, ec) || access(dir.c_str(), W_OK | X_OK) != 0) return {};
    return dir;
}

std::string screenshot_dir() {
    if (std::string p = pictures_dir(); !p.empty()) return p;
    std::error_code ec;
    return fs::current_path(ec).string();
}
