#pragma once
// Memory for scene objects and components: free lists by size, carved from large blocks, so that
// objects made one after another sit one after another. The per-frame calls walk components in
// creation order, and a frame of a thousand small components then reads memory front to back
// instead of jumping about the heap. Blocks are kept for the life of the process; freed slots go
// to the next object of their size.
//
// Under AddressSanitizer every object comes from the heap instead, so that a use after free or an
// overrun is caught as it would be without the arena.

#include <cstddef>

namespace rt::detail {

void* arenaAllocate(std::size_t size);
void arenaFree(void* p, std::size_t size) noexcept;

}  // namespace rt::detail
