// Expanded memory: the manager is found by its device name, every call is
// checked, and the handles this program took are given back at exit.
#include "toolkit/services/emm.h"

#include <cstdio>
#include <cstring>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/brk.h"

// Allocates, maps and frees expanded memory through interrupt 67h. emm_initialize comes first: it
// looks for the manager, reads its version and page frame and registers the clean-up at exit.
// Later requests pass emm_check, which ends the program when a rule is broken, and then emm_call,
// which keeps the manager's status. EmmHandles links them: emm_alloc marks a handle as owned, the
// handle operations insist on that mark and emm_free clears it.
uint8_t EmmInitialized;
uint8_t EmmDriver;
uint8_t EmmVersion;
uint16_t EmmPageFrame;
uint8_t EmmStatus;
uint8_t EmmHandles[128];

static const uint8_t EmmOwned = 1;
static const uint8_t EmmPermanent = 2;
static const uint8_t EmmNeed30 = 0x30;
// Static because AbortClue is left pointing at it after the function that wrote the text.
static char EmmClue[48];

[[noreturn]] static void emm_fail() {
    AbortClue = EmmClue;
    ab_exit(AB_EMS);
}

// The checks every operation makes before its call, in this order.
static void emm_check(uint8_t need_version, bool has_handle, int16_t handle) {
    if (!EmmInitialized) {
        std::snprintf(EmmClue, sizeof EmmClue, "emm_initialize() not called");
        emm_fail();
    }
    if (!EmmDriver) {
        std::snprintf(EmmClue, sizeof EmmClue, "no EMM driver");
        emm_fail();
    }
    if (EmmVersion < need_version) {
        std::snprintf(EmmClue, sizeof EmmClue, "EMM version: %02x, need %02x", (unsigned)EmmVersion,
                      (unsigned)need_version);
        emm_fail();
    }
    // The range tests stand before the table lookup, so a bad handle is never used as an index.
    if (has_handle && (handle < 0 || handle > 127 || !(EmmHandles[handle] & EmmOwned))) {
        std::snprintf(EmmClue, sizeof EmmClue, "hdl not ours: %u", (unsigned)(uint16_t)handle);
        emm_fail();
    }
}

static void emm_call(PcRegs& regs) {
    pc_int86(0x67, regs);
    EmmStatus = regs.ah;
}

static bool emm_detect() {
    PcVector vector = pc_getvect(0x67);
    // The name is compared at offset 0Ah of the handler's segment, where a device driver's header
    // keeps it; the vector's own offset plays no part.
    return vector.segment && std::memcmp(vector.segment + 0x0A, "EMMXXXX0", 8) == 0;
}

static void emm_cleanup() {
    for (int16_t handle = 0; handle < 128; handle++) {
        if ((EmmHandles[handle] & EmmOwned) && !(EmmHandles[handle] & EmmPermanent)) {
            // The map is restored first, because emm_check refuses the handle once emm_free has
            // cleared its mark.
            emm_restore_map(handle);
            emm_free(handle);
        }
    }
}

void emm_initialize() {
    EmmInitialized = 1;
    // Without a manager this is no error: EmmDriver stays 0, emm_usable reports false and no
    // clean-up is registered.
    if (!emm_detect()) return;
    EmmDriver = 1;
    PcRegs regs;
    regs.ah = 0x46;
    emm_call(regs);
    EmmVersion = regs.al;
    // A manager older than 3.0 ends the program here.
    emm_check(EmmNeed30, false, 0);
    regs = PcRegs();
    regs.ah = 0x41;
    emm_call(regs);
    if (regs.ah == 0) EmmPageFrame = regs.bx;
    dos_atexit(emm_cleanup);
    brk_install();
}

bool emm_usable() {
    return EmmInitialized && EmmDriver;
}

int16_t emm_alloc(uint16_t pages) {
    emm_check(EmmNeed30, false, 0);
    PcRegs regs;
    regs.ah = 0x43;
    regs.bx = pages;
    emm_call(regs);
    if (regs.ah != 0) return -1;
    int16_t handle = (int16_t)regs.dx;
    if (regs.dx < 128) EmmHandles[handle] = EmmOwned;
    return handle;
}

void emm_map(int16_t handle, uint16_t physical_page, uint16_t logical_page) {
    emm_check(EmmNeed30, true, handle);
    PcRegs regs;
    regs.ah = 0x44;
    regs.al = (uint8_t)physical_page;
    regs.bx = logical_page;
    regs.dx = (uint16_t)handle;
    emm_call(regs);
}

uint8_t emm_free(int16_t handle) {
    emm_check(EmmNeed30, true, handle);
    if (EmmHandles[handle] & EmmPermanent) {
        std::snprintf(EmmClue, sizeof EmmClue, "EMM hdl %u is permanent", (unsigned)handle);
        emm_fail();
    }
    PcRegs regs;
    regs.ah = 0x45;
    regs.dx = (uint16_t)handle;
    emm_call(regs);
    // If the manager refuses, the mark stays and the clean-up at exit tries again.
    if (regs.ah == 0) EmmHandles[handle] &= (uint8_t)~EmmOwned;
    return regs.ah;
}

static void emm_handle_call(uint8_t function, int16_t handle) {
    emm_check(EmmNeed30, true, handle);
    PcRegs regs;
    regs.ah = function;
    regs.dx = (uint16_t)handle;
    emm_call(regs);
}

void emm_save_map(int16_t handle) {
    emm_handle_call(0x47, handle);
}

void emm_restore_map(int16_t handle) {
    emm_handle_call(0x48, handle);
}

void emm_reset() {
    EmmInitialized = EmmDriver = EmmVersion = EmmStatus = 0;
    EmmPageFrame = 0;
    for (uint8_t& h : EmmHandles) h = 0;
    std::memset(EmmClue, 0, sizeof EmmClue);
}
