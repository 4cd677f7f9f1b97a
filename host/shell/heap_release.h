// Hands the allocator's free pages back to the system from time to time.
#pragma once

namespace nb {

// From the main loop, every minute: the program runs all day, and what start-up
// and bursts of work allocate and free stays behind in the C library's heap,
// which only returns the free pages at its very top by itself.
void schedule_heap_release();

}  // namespace nb
