// How the program's heap holds memory it has freed.
#pragma once

namespace tally::platform {

// Keeps the heap to at most `arenas` arenas, however many threads allocate at once. Called at
// start, before other threads run: the pools start a thread per task, and each arena a
// thread takes keeps the memory freed in it.
void heap_arenas_cap(int arenas) noexcept;

// Hands the heap's free pages back to the system.
void heap_trim() noexcept;

}  // namespace tally::platform
