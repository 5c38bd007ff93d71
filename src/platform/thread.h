// Thread names as the program knows them. Every Linux thread has a kernel name, so the
// program keeps its own: a thread it never named is "main" (the process's first thread)
// or "unnamed".
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tally::platform {

// Names the calling thread (also for debuggers, cut to the kernel's 15 bytes).
void thread_name_set(const std::string& name);

// The name given with thread_name_set, else "main" or "unnamed".
std::string thread_name_get();

// Copies the name into buf without allocating (for signal handlers); answers its length.
std::size_t thread_name_copy(char* buf, std::size_t size) noexcept;

bool thread_is_main() noexcept;

// How many processors the calling thread may run on (its affinity mask; at least 1).
unsigned cores_usable() noexcept;

// Every thread of the program starts through one of the calls below. Each such thread
// gets an alternate signal stack for its life, so a thread that overflows its stack still
// reaches the fatal-signal handlers (see crash.h).

// Starts fn on a new thread that runs on its own (detached), with a stack of the given size
// (0: the system's default). False when the thread could not be started.
bool thread_start(std::function<void()> fn, std::size_t stack_bytes = 0);

// Runs fn on a new thread with a stack of the given size and waits for it; false when the
// thread could not be started.
bool thread_run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

// Starts fn on a new detached thread; throws std::system_error when no thread can be started.
void thread_detached_start(std::function<void()> fn);

// Replaces how thread_detached_start starts threads (tests make starting fail); an empty
// function puts the system's way back.
void thread_starter_set(std::function<void(std::function<void()>)> starter);

}  // namespace tally::platform
