// The DOS shell: the screen parked in expanded memory (else on the heap) and
// the palette kept while the command interpreter runs, then everything put
// back as it was.
#include "toolkit/services/shell.h"

#include <cstring>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/terminal.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/vgapal.h"
#include "toolkit/services/emm.h"

char ShellUserPrompt[81];
static uint8_t ShellPromptTaken;

static const char ShellReminder[] = "Type <Exit> to return...$_";
// The caller's text is cut so that the user's prompt always fits behind it.
static const size_t ShellTextMax = 175;
// Host directories are longer than DOS's 128 characters.
static const int ShellDirectoryMax = 4096;

static void shell_mode(uint16_t ax) {
    PcRegs regs;
    regs.ax = ax;
    pc_int86(0x10, regs);
}

// Copies at most max characters, never ending on the first half of a "$x" code.
static void shell_copy_cut(char* out, const char* text, size_t max) {
    size_t n = std::strlen(text);
    if (n > max) {
        n = max;
        size_t dollars = 0;
        while (dollars < n && text[n - 1 - dollars] == '$') dollars++;
        if (dollars % 2) n--;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

// The four 16 KB pages of the handle hold the 64 KB window at A000h.
static void shell_emm_copy(int16_t handle, bool to_emm) {
    uint8_t* frame = pc_segment(EmmPageFrame);
    uint8_t* screen = pc_segment(kSegVga);
    emm_save_map(handle);
    for (uint16_t page = 0; page < 4; page++) {
        emm_map(handle, 0, page);
        uint8_t* window = screen + page * EmmPageBytes;
        if (to_emm)
            std::memcpy(frame, window, EmmPageBytes);
        else
            std::memcpy(window, frame, EmmPageBytes);
    }
    emm_restore_map(handle);
}

int16_t shell_to_dos(uint16_t options, const char* prompt, void (*completion)()) {
    int16_t handle = -1;
    uint8_t* screen = nullptr;
    uint8_t* palette = nullptr;
    static char directory[ShellDirectoryMax + 1];
    bool have_directory = false;
    int drive = 0;

    if (options & 1) {
        if (emm_usable()) handle = emm_alloc(4);
        if (handle != -1) {
            shell_emm_copy(handle, true);
        } else {
            screen = (uint8_t*)dos_farmalloc(64000);
            if (screen) {
                for (int row = 0; row < 200; row++)
                    std::memcpy(screen + row * 320, pc_segment(kSegVga) + row * 320, 320);
            }
        }
    }
    if (options & 32) {
        palette = (uint8_t*)dos_farmalloc(768);
        if (palette) vgapal_get(palette, 256, 0);
    }
    shell_mode(0x0003);
    if (!(options & 2)) dos_nosound();
    if (!(options & 4)) kbd_remove();
    if (!(options & 64)) {
        drive = dos_getdrive();
        have_directory = dos_getcwd(directory, sizeof directory);
    }

    char work[ShellTextMax + sizeof ShellUserPrompt];
    shell_copy_cut(work, prompt ? prompt : ShellReminder, ShellTextMax);
    if (!ShellPromptTaken) {
        ShellPromptTaken = 1;
        const char* own = dos_getenv("PROMPT");
        shell_copy_cut(ShellUserPrompt, own ? own : "$p$g", sizeof ShellUserPrompt - 1);
    }
    std::strcat(work, ShellUserPrompt);
    dos_putenv("PROMPT", work);

    int16_t result = (int16_t)terminal_system("command");

    if (!(options & 64)) {
        dos_setdrive(drive);
        if (have_directory) dos_chdir(directory);
    }
    if (!(options & 8)) shell_mode(0x0013);
    if (options & 16) vgapal_apply();
    if ((options & 32) && palette) {
        vgapal_set(palette, 256, 0);
        dos_farfree(palette);
    }
    if (options & 1) {
        if (handle != -1) {
            shell_emm_copy(handle, false);
            emm_free(handle);
        } else if (screen) {
            for (int row = 0; row < 200; row++)
                std::memcpy(pc_segment(kSegVga) + row * 320, screen + row * 320, 320);
            dos_farfree(screen);
        }
    }
    if (completion) completion();
    return result;
}

void shell_reset() {
    std::memset(ShellUserPrompt, 0, sizeof ShellUserPrompt);
    ShellPromptTaken = 0;
}
