// The far heap: every allocation of the game and the toolkit. Host memory,
// accounted against a fixed budget in 16-byte paragraphs (plus one paragraph
// of header per block), so free-memory figures and failures behave as on the
// PC and deterministically.
#pragma once
#include <cstddef>
#include <cstdint>

void heap_reset(uint32_t budget_bytes);
void* dos_farmalloc(uint32_t bytes);                 // nullptr when the budget is short
void* dos_farcalloc(uint32_t count, uint32_t size);  // zero-filled
void dos_farfree(void* block);                       // nullptr is ignored
uint32_t dos_farcoreleft();

// Tests: a hook asked before each allocation; returning false fails it.
void heap_set_fail_hook(bool (*allow)(uint32_t bytes));
