#include "runtime/core/object_arena.h"

#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RT_ARENA_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RT_ARENA_USES_HEAP 1
#endif
#endif

namespace rt::detail {

#ifdef RT_ARENA_USES_HEAP

void* arenaAllocate(std::size_t size) { return ::operator new(size); }
void arenaFree(void* p, std::size_t size) noexcept { ::operator delete(p, size); }

#else

namespace {

// Slots are multiples of the default new alignment; a 64-byte component fills one cache line of
// a block, as blocks start on one.
constexpr std::size_t kGrain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t kLargest = 2048;  // larger objects are few; they come from the heap
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kBlockBytes = 16 * 1024;
constexpr std::align_val_t kBlockAlignment{64};

struct FreeSlot {
    FreeSlot* next;
};

struct SizeClass {
    FreeSlot* free = nullptr;
    char* fresh = nullptr;  // the untouched rest of the newest block
    char* freshEnd = nullptr;
};

// Never destroyed: objects may be freed by other statics' teardown at exit.
struct Arena {
    SizeClass classes[kClasses];
    std::vector<void*> blocks;  // kept so that the memory stays reachable
};
Arena& arena() {
    static Arena* a = new Arena;
    return *a;
}

std::size_t classOf(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }

}  // namespace

void* arenaAllocate(std::size_t size) {
    if (size == 0 || size > kLargest) return ::operator new(size);
    Arena& a = arena();
    SizeClass& c = a.classes[classOf(size)];
    if (FreeSlot* slot = c.free) {
        c.free = slot->next;
        return slot;
    }
    const std::size_t slotBytes = (classOf(size) + 1) * kGrain;
    if (std::size_t(c.freshEnd - c.fresh) < slotBytes) {
        a.blocks.reserve(a.blocks.size() + 1);  // the block is not lost if this throws
        char* block = static_cast<char*>(::operator new(kBlockBytes, kBlockAlignment));
        a.blocks.push_back(block);
        c.fresh = block;
        c.freshEnd = block + kBlockBytes;
    }
    void* p = c.fresh;
    c.fresh += slotBytes;
    return p;
}

void arenaFree(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size == 0 || size > kLargest) return ::operator delete(p, size);
    SizeClass& c = arena().classes[classOf(size)];
    auto* slot = static_cast<FreeSlot*>(p);
    slot->next = c.free;
    c.free = slot;
}

#endif

}  // namespace rt::detail
