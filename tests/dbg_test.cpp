/*
 * Drives the debug console through dbg_printf and dbg_putc on an emulated machine and checks each
 * output it can choose: screen memory, a heap buffer, the printer, a log file and a serial port.
 * The console reads _DEBUG at its first output, so a test starts the machine and sets the variable
 * before it prints. Screen results are read back cell by cell from the memory the console wrote
 * to. What happens at exit is tested in a child process, whose stderr, exit code or files the
 * parent then examines.
 */
#include "toolkit/display/dbg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/uart.h"
#include "tests/test_machine.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

// Memory mode keeps its cells in a buffer of its own; for the other modes the cells are read from
// the segment the console recorded.
const uint8_t* screen() {
    return DebugConsole.mode == DBG_MEMORY ? DebugConsole.memory_screen
                                           : pc_segment(DebugConsole.screen_segment);
}
// Columns and rows count from 1. A cell is two bytes, character then attribute, so column 80 of
// row 25 is at (24 * 80 + 79) * 2 = 3998.
char ch(int column, int row) {
    return (char)screen()[((row - 1) * 80 + column - 1) * 2];
}
uint8_t attr(int column, int row) {
    return screen()[((row - 1) * 80 + column - 1) * 2 + 1];
}
std::string row_text(int row) {
    std::string s;
    for (int c = 1; c <= 80; c++) s += ch(c, row);
    return s;
}
// Takes at most 80 characters: with more, the unsigned subtraction would wrap round to a huge
// length.
std::string padded(const std::string& s) {
    return s + std::string(80 - s.size(), ' ');
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The process id in the name keeps test processes running side by side apart; leftovers under the
// same name are removed first.
fs::path fresh_dir(const char* name) {
    fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Dbg, DisabledWithoutDebugVariable) {
    start_test_machine();
    unsetenv("_DEBUG");
    fs::path dir = fresh_dir("zvk_dbg_off");
    fs::current_path(dir);
    // Fills the mono screen with a pattern so that even a stray blank or cursor would show.
    std::memset(pc_segment(kSegMonoText), 0x55, 32768);
    uint32_t free_before = dos_farcoreleft();
    EXPECT_EQ(dbg_printf("trace %d\n", 1), 0);
    dbg_putc('x');
    EXPECT_EQ(DebugConsole.mode, DBG_NONE);
    for (int i = 0; i < 32768; i++) ASSERT_EQ(pc_segment(kSegMonoText)[i], 0x55) << i;
    EXPECT_EQ(dos_farcoreleft(), free_before);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}

struct ModeCase {
    const char* value;
    uint16_t mode;
    uint16_t segment;
};

// Lets gtest print a failing case as its setting instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const ModeCase& c) {
    return out << "_DEBUG=" << c.value;
}

class DbgMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DbgMode, ParsesAndClears) {
    start_test_machine();
    uint32_t asked = 0;
    // The hook's lambda captures nothing, so it reaches the local through a static pointer, which
    // must be set again for each parameter.
    static uint32_t* asked_ptr;
    asked_ptr = &asked;
    heap_set_fail_hook([](uint32_t bytes) {
        *asked_ptr = bytes;
        return true;
    });
    setenv("_DEBUG", GetParam().value, 1);
    // Prints no characters, but as the first output it makes the console read _DEBUG and clear its
    // screen.
    dbg_printf("%s", "");
    const DebugConsoleRecord& d = DebugConsole;
    EXPECT_EQ(d.mode, GetParam().mode);
    EXPECT_EQ(d.attribute, 7);
    EXPECT_EQ(d.tab_width, 4);
    EXPECT_EQ(d.cursor_char, 219);
    EXPECT_EQ(d.page, 0);
    EXPECT_EQ(d.left, 1);
    EXPECT_EQ(d.top, 1);
    EXPECT_EQ(d.right, 80);
    EXPECT_EQ(d.bottom, 25);
    EXPECT_EQ(d.column, 1);
    EXPECT_EQ(d.row, 1);
    if (d.mode == DBG_MEMORY) {
        ASSERT_NE(d.memory_screen, nullptr);
        // 80 * 25 cells of two bytes make 4000, and the request is 16 bytes larger. The other
        // modes ask the heap for nothing.
        EXPECT_EQ(asked, 4016u);
    } else {
        EXPECT_EQ(d.screen_segment, GetParam().segment);
        EXPECT_EQ(asked, 0u);
    }
    // The clear: blanks in attribute 7, the block cursor at the home cell.
    EXPECT_EQ((uint8_t)ch(1, 1), 219);
    EXPECT_EQ(row_text(25), padded(""));
    EXPECT_EQ(attr(80, 25), 7);
}

// Unknown settings such as 9 and x fall back to mono. The segment 0 given for 6 is not compared,
// as memory mode has no segment. Setting 5 is left to the log file test below.
INSTANTIATE_TEST_SUITE_P(Values, DbgMode,
                         ::testing::Values(ModeCase{"1", DBG_MONO, kSegMonoText},
                                           ModeCase{"2", DBG_COLOR, kSegColorText},
                                           ModeCase{"3", DBG_PRINTER, kSegMonoText},
                                           ModeCase{"4", DBG_MONO, kSegMonoText},  // no COM1: fallback
                                           ModeCase{"6", DBG_MEMORY, 0},
                                           ModeCase{"9", DBG_MONO, kSegMonoText},
                                           ModeCase{"x", DBG_MONO, kSegMonoText}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                             return "Debug_" + std::string(param.param.value);
                         });

// Uses memory mode, so the tests can examine cells and cursor with no device involved.
class DbgConsole : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        setenv("_DEBUG", "6", 1);
        dbg_printf("%s", "");
        ASSERT_EQ(DebugConsole.mode, DBG_MEMORY);
    }
    void expect_at(int column, int row) {
        EXPECT_EQ(DebugConsole.column, column);
        EXPECT_EQ(DebugConsole.row, row);
    }
};

TEST_F(DbgConsole, WritesCellsAndMovesTheCursorBlock) {
    EXPECT_EQ(dbg_printf("hi %d", 42), 5);
    EXPECT_EQ(row_text(1), padded("hi 42\xDB"));
    EXPECT_EQ(attr(1, 1), 7);
    expect_at(6, 1);
    dbg_putc('\n');
    // The cursor block is a real character in the cells: moving on has to blank the old cell
    // before drawing the new one.
    EXPECT_EQ(row_text(1), padded("hi 42"));
    EXPECT_EQ((uint8_t)ch(1, 2), 219);
    expect_at(1, 2);
    dbg_putc(12);  // form feed: clear and home
    EXPECT_EQ(row_text(1), padded("\xDB"));
    expect_at(1, 1);
}

TEST_F(DbgConsole, LineEnds) {
    dbg_printf("ab\r\n");  // the carriage return ends the line, the line feed adds an empty one
    expect_at(1, 3);
    dbg_printf("cd\n");
    expect_at(1, 4);
    dbg_printf("\r");  // at the left edge: nothing
    expect_at(1, 4);
    dbg_printf("efg\r");
    expect_at(1, 5);
    EXPECT_EQ(row_text(1), padded("ab"));
    EXPECT_EQ(row_text(3), padded("cd"));
    EXPECT_EQ(row_text(4), padded("efg"));
}

// From column 1 the stops are 2, 6 and 10. A tab standing on a stop goes on to the next: "abcde"
// ends at column 6, so its tab leads to 10.
TEST_F(DbgConsole, TabStops) {
    struct Case {
        const char* text;
        int column;
    };
    const Case cases[] = {{"\t", 2}, {"\t\t", 6}, {"abcd\t", 6}, {"abcde\t", 10}, {"a\tb\t", 10}};
    for (const Case& c : cases) {
        dbg_putc(12);
        dbg_printf("%s", c.text);
        EXPECT_EQ(DebugConsole.column, c.column) << c.text;
    }
    dbg_putc(12);
    dbg_printf("a\tb|");
    EXPECT_EQ(row_text(1), padded("a    b|\xDB"));
}

TEST_F(DbgConsole, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    std::string long_line(85, 'x');
    dbg_printf("%s", long_line.c_str());
    EXPECT_EQ(row_text(1), std::string(80, 'x'));
    EXPECT_EQ(row_text(2), padded("xxxxx\xDB"));
    expect_at(6, 2);

    dbg_putc(12);
    for (int i = 1; i <= 25; i++) dbg_printf("line %d\n", i);
    expect_at(1, 25);
    EXPECT_EQ(row_text(1), padded("line 2"));
    EXPECT_EQ(row_text(24), padded("line 25"));
    EXPECT_EQ(row_text(25), padded("\xDB"));
    for (int c = 1; c <= 80; c++) EXPECT_EQ(attr(c, 25), 7) << c;
    dbg_printf("%s", std::string(80, 'y').c_str());  // a full bottom row wraps and scrolls too
    EXPECT_EQ(row_text(23), padded("line 25"));
    EXPECT_EQ(row_text(24), std::string(80, 'y'));
    expect_at(1, 25);
}

TEST(DbgScreen, ColourTextMemoryAndCursorPutBackAtExit) {
    EXPECT_EXIT(
        {
            start_test_machine();
            std::atexit(+[] {
                // Registered before the first debug output, because exit handlers run in reverse
                // order: one the console registers later has run by now. The fourth cell held the
                // cursor block and must be blank again.
                const uint8_t* text = pc_segment(kSegColorText);
                std::fprintf(stderr, "[%c%c%c%c]", text[0], text[2], text[4], text[6]);
            });
            setenv("_DEBUG", "2", 1);
            dbg_printf("abc");
            dos_exit(0);
        },
        ExitedWithCode(0), "^\\[abc \\]$");
}

TEST(DbgPrinter, LinesGoToThePrinterStream) {
    fs::path dir = fresh_dir("zvk_dbg_prn");
    MachineConfig config;
    config.printer_file = (dir / "prn.txt").string();
    start_test_machine(config);
    setenv("_DEBUG", "3", 1);
    // Both \r\n and \r\r\n must reach the file as a single line feed, while the tab goes through
    // unexpanded.
    dbg_printf("ab\tc\r\nd\r\r\n");
    dos_prn_flush();
    EXPECT_EQ(read_file(dir / "prn.txt"), "ab\tc\nd\n");
    EXPECT_EQ(pc_segment(kSegMonoText)[0], 219);  // the clear drew the cursor on the mono screen
    fs::remove_all(dir);
}

TEST(DbgFile, DefaultAndNamedLogFiles) {
    fs::path dir = fresh_dir("zvk_dbg_file");
    fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    EXPECT_EXIT(
        {
            start_test_machine();
            setenv("_DEBUG", "5", 1);
            dbg_printf("\rwave %d\n", 1);
            dbg_putc('\t');
            dos_exit(0);
        },
        ExitedWithCode(0), "");
    // The clear is logged as a form feed ahead of the text, and control characters are written as
    // they come. The child's exit has completed the file before it is read.
    EXPECT_EQ(read_file(dir / "debug.out"), "\f\rwave 1\n\t");
    fs::path named = dir / "trace.txt";
    setenv("_DEBUG", ("5," + named.string()).c_str(), 1);
    EXPECT_EXIT(
        {
            start_test_machine();
            dbg_printf("x\n");
            dos_exit(0);
        },
        ExitedWithCode(0), "");
    EXPECT_EQ(read_file(named), "\fx\n");
    fs::current_path(old_cwd);
    fs::remove_all(dir);
}

// A port on 127.0.0.1 that nothing listens on right now.
int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel to pick an unused one;
    // getsockname then tells which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Returns an open socket that the caller must close, or -1 with nothing left open.
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// TCP may deliver the text in pieces, so it reads until enough has come, the peer closes or two
// seconds pass in silence. The result can be shorter than asked, or longer if more was waiting.
std::string receive(int fd, size_t want) {
    std::string got;
    char buf[256];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

TEST(DbgSerial, ProgramsTheUartAndSendsAnsiText) {
    int port = free_port();
    MachineConfig config;
    // The array counts from 0, so entry 1 is COM2, the port that "4,2,9600" selects.
    config.com[1] = "tcp:" + std::to_string(port);
    start_test_machine(config);
    int client = connect_to(port);
    ASSERT_GE(client, 0);
    setenv("_DEBUG", "4,2,9600", 1);
    dbg_printf("hi\n");
    EXPECT_EQ(DebugConsole.mode, DBG_SERIAL);
    EXPECT_EQ(DebugConsole.port_base, 0x2F8);
    EXPECT_EQ(DebugConsole.baud, 9600u);
    // The UART divides 115200 by the divisor: 115200 / 9600 = 12. Line control 3 means 8 data
    // bits, no parity and one stop bit; modem control 3 raises DTR and RTS.
    EXPECT_EQ(uart_divisor(2), 12);
    EXPECT_EQ(uart_line_control(2), 0x03);
    EXPECT_EQ(uart_modem_control(2), 0x03);
    // The clear leaves the position counters at their load values (0, 0).
    const std::string expected = "\033[2J\033[0;37;40m\033[?7hhi\033[0;1H\033[1;1H";
    EXPECT_EQ(receive(client, expected.size()), expected);
    close(client);
}

TEST(DbgSerial, DefaultsToCom1At115200AndDropsDtrAtExit) {
    int port = free_port();
    // A failed expectation in the child would not reach the parent, so wrong defaults are reported
    // as exit code 3. At 115200 baud the divisor is 1.
    EXPECT_EXIT(
        {
            MachineConfig config;
            config.com[0] = "tcp:" + std::to_string(port);
            start_test_machine(config);
            std::atexit(
                +[] { std::fprintf(stderr, "divisor %u mcr %u", uart_divisor(1), uart_modem_control(1)); });
            setenv("_DEBUG", "4", 1);
            dbg_printf("x");
            if (DebugConsole.baud != 115200 || DebugConsole.serial_port != 1) dos_exit(3);
            dos_exit(0);
        },
        ExitedWithCode(0), "^divisor 1 mcr 0$");
}

TEST(DbgLevel, ReadsPxvOnce) {
    start_test_machine();
    setenv("PXV", "3", 1);
    EXPECT_EQ(dbg_level(), 3);
    setenv("PXV", "5", 1);
    // The level is kept from the first call, so the later change to 5 goes unseen.
    EXPECT_EQ(dbg_level(), 3);
}

TEST(DbgLevel, ZeroWithoutPxv) {
    // Run after the test above in one process, this also needs the machine start to forget the 3
    // kept there.
    start_test_machine();
    unsetenv("PXV");
    EXPECT_EQ(dbg_level(), 0);
}

}  // namespace
