// Screen save and restore.
#include "toolkit/display/vgazip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tests/test_machine.h"
#include "toolkit/display/vgapal.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint32_t> g_requests;
bool g_refuse_spare = false;
bool g_refuse_record = false;

// Called by the heap with the size of a request; false makes that request fail. The size is noted
// before the decision, so refused requests are in g_requests too.
bool watch(uint32_t bytes) {
    g_requests.push_back(bytes);
    if (g_refuse_spare && bytes == VgazipSpare) return false;
    if (g_refuse_record && bytes == VgazipRecord) return false;
    return true;
}

// BIOS interrupt 0x10 sets the video mode when AH is 0, which holds here because the mode fills
// only the low byte of AX.
void set_mode(uint8_t mode) {
    PcRegs regs;
    regs.ax = mode;
    pc_int86(0x10, regs);
}

uint8_t* screen() {
    return pc_segment(kSegVga);
}

class Vgazip : public ::testing::Test {
protected:
    // The hook is set after the machine has started. The palette values are cut to 0..63 because a
    // VGA colour component has six bits.
    void SetUp() override {
        start_test_machine();
        g_requests.clear();
        g_refuse_spare = g_refuse_record = false;
        heap_set_fail_hook(watch);
        set_mode(0x13);
        // A picture and a palette that a mode set would not give back.
        for (int i = 0; i < 64000; i++) screen()[i] = static_cast<uint8_t>(i * 7 + i / 320);
        for (int i = 0; i < 768; i++) palette_[i] = static_cast<uint8_t>((i * 5) & 63);
        vgapal_set(palette_, 256, 0);
        std::memcpy(picture_, screen(), 64000);
    }
    void expect_picture_back() {
        EXPECT_EQ(std::memcmp(screen(), picture_, 64000), 0) << "picture";
        EXPECT_EQ(std::memcmp(vga_dac(), palette_, 768), 0) << "palette";
    }
    uint8_t palette_[768];
    uint8_t picture_[64000];
};

// Runs the same save twice: refusing the spare memory in the second round forces the save into a
// file. The first request is the picture and 777 bytes more, 320 * 200 + 777 = 64777.
TEST_F(Vgazip, FullScreenInMemoryAndInATemporaryFile) {
    for (bool short_of_memory : {false, true}) {
        SCOPED_TRACE(short_of_memory ? "file" : "memory");
        g_refuse_spare = short_of_memory;
        g_requests.clear();
        uint32_t free_before = dos_farcoreleft();
        ScreenSave save = vgazip_fast(0, 0, 320, 200);
        ASSERT_NE(save, nullptr);
        ASSERT_GE(g_requests.size(), 2u);
        EXPECT_EQ(g_requests[0], 64777u);
        EXPECT_EQ(g_requests[1], 32000u);
        std::string name;
        if (short_of_memory) {
            EXPECT_EQ(save[0], VGAZIP_FILE);
            // The name follows the kind byte. It is copied into a string because the restore gives
            // the record's memory back.
            name = reinterpret_cast<const char*>(save + 1);
            struct stat st;
            ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(st.st_size, 8 + 768 + 64000);
            EXPECT_GT(dos_farcoreleft(), free_before - 1000) << "only the small record is held";
        } else {
            EXPECT_EQ(save[0], VGAZIP_MEMORY);
            EXPECT_LT(dos_farcoreleft(), free_before - 64777);
        }
        // Text mode and back clears the picture and loads the default colours.
        set_mode(0x03);
        set_mode(0x13);
        // Makes sure that the mode change really destroyed the picture; otherwise a restore that
        // does nothing would pass.
        ASSERT_NE(std::memcmp(screen(), picture_, 64000), 0);
        vgazip_restore(save);
        expect_picture_back();
        EXPECT_EQ(dos_farcoreleft(), free_before);
        if (short_of_memory) {
            EXPECT_FALSE(fs::exists(name)) << "the temporary file is left behind";
        }
    }
}

// The rectangle covers x 10 to 39 and y 20 to 59. The rest of the screen is cleared and has to
// stay 0, and the request is 1200 + 777 bytes.
TEST_F(Vgazip, ARectangleComesBackInItsPlaceOnly) {
    ScreenSave save = vgazip_fast(10, 20, 30, 40);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(g_requests[0], 30u * 40u + 777u);
    std::memset(screen(), 0, 64000);
    vgazip_restore(save);
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            bool inside = x >= 10 && x < 40 && y >= 20 && y < 60;
            ASSERT_EQ(screen()[y * 320 + x], inside ? picture_[y * 320 + x] : 0) << x << "," << y;
        }
    }
}

TEST_F(Vgazip, NoTemporaryFileGivesNullAndTheRestoreDoesNothing) {
    // The refusal rules out memory and the missing directory rules out the file, so both ways
    // fail. What was allocated on the way has to be given back.
    g_refuse_spare = true;
    dos_putenv("TMPDIR", "/nonexistent/zvk");
    uint32_t free_before = dos_farcoreleft();
    ScreenSave save = vgazip_fast(0, 0, 320, 200);
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(dos_farcoreleft(), free_before);
    std::memset(screen(), 3, 64000);
    vgazip_restore(save);
    for (int i = 0; i < 64000; i++) ASSERT_EQ(screen()[i], 3);
    dos_putenv("TMPDIR", nullptr);
}

// Cases such as 300 + 21 = 321 and 190 + 11 = 201 go one pixel past the edge. An empty request
// list shows that the check comes before any allocation.
TEST_F(Vgazip, ARectangleOffTheScreenIsRefused) {
    const int16_t cases[][4] = {
        {-1, 0, 10, 10}, {0, 0, 321, 1}, {300, 0, 21, 1}, {0, 190, 1, 11}, {0, 0, 10, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(vgazip_fast(c[0], c[1], c[2], c[3]), nullptr) << c[0] << "," << c[1];
    EXPECT_TRUE(g_requests.empty());
}

TEST_F(Vgazip, NoMemoryForTheFileRecordEndsTheProgram) {
    // The statement runs in a child process, so the exit does not end the test run and the two
    // flags stay false in the parent. The pattern is matched against the child's error output.
    EXPECT_EXIT(
        {
            g_refuse_spare = g_refuse_record = true;
            vgazip_fast(0, 0, 320, 200);
        },
        ::testing::ExitedWithCode(10), "no mem\nclue:'vgazip_fast\\(\\): farmalloc'");
}

}  // namespace
