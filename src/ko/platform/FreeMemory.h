#pragma once
// Giving memory back to the operating system.

namespace ko::platform {

// Returns to the operating system the pages that the allocator holds free
// (in every thread's heap, not only at its top), so that memory a large
// operation used and freed no longer counts as the process's resident
// memory. Blocks in use are not moved or touched; the next allocations may
// take the pages back. Does nothing where the allocator offers no such step.
void releaseFreeMemory() noexcept;

}  // namespace ko::platform
