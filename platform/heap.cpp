// The far heap with its fixed budget.
#include "platform/heap.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/machine.h"

namespace {
uint32_t g_budget = 0;
uint32_t g_used = 0;
// Block -> bytes accounted. Never destroyed, so the blocks the program keeps
// until exit stay reachable (they are freed by the process's end, as on DOS).
std::unordered_map<void*, uint32_t>& g_blocks = *new std::unordered_map<void*, uint32_t>;
bool (*g_fail_hook)(uint32_t) = nullptr;

// Whole paragraphs plus one paragraph of block header, as DOS allocates.
uint32_t accounted(uint32_t bytes) { return ((bytes + 15u) / 16u + 1u) * 16u; }
}  // namespace

void heap_reset(uint32_t budget_bytes) {
    for (auto& [block, size] : g_blocks) std::free(block);
    g_blocks.clear();
    g_budget = budget_bytes;
    g_used = 0;
    g_fail_hook = nullptr;
}

void* dos_farmalloc(uint32_t bytes) {
    machine_spend_ns(kDosCostNs);
    if (bytes == 0 || bytes > 0xFFFF0u) return nullptr;
    if (g_fail_hook && !g_fail_hook(bytes)) return nullptr;
    uint32_t need = accounted(bytes);
    if (need > g_budget - g_used) return nullptr;
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    g_blocks[block] = need;
    g_used += need;
    return block;
}

void* dos_farcalloc(uint32_t count, uint32_t size) {
    uint64_t total = static_cast<uint64_t>(count) * size;
    if (total > 0xFFFF0u) return nullptr;
    void* block = dos_farmalloc(static_cast<uint32_t>(total));
    if (block) std::memset(block, 0, static_cast<size_t>(total));
    return block;
}

void dos_farfree(void* block) {
    if (!block) return;
    machine_spend_ns(kDosCostNs);
    auto it = g_blocks.find(block);
    if (it == g_blocks.end()) return;  // not ours: DOS would refuse it too
    g_used -= it->second;
    g_blocks.erase(it);
    std::free(block);
}

uint32_t dos_farcoreleft() { return g_budget - g_used; }

void heap_set_fail_hook(bool (*allow)(uint32_t bytes)) { g_fail_hook = allow; }
