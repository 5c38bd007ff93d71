// Hands a job to the main thread: to the GTK main loop (the default main context) while it
// runs, and once the display is gone, to the wait for the end that takes its place.
#pragma once

#include <functional>

namespace tally::platform {

// Queues the job; it runs on a later turn of the main loop, or of main_jobs_serve, never
// inside this call. Jobs run in the order they were posted.
void gtk_main_post(std::function<void()> job);

// Main thread: runs the posted jobs here, away from the main context, until `done` holds
// (checked before each wait and after each job). From the first call on, the main context
// runs none of them: a display that is gone leaves GDK's sources there, which must not run.
void main_jobs_serve(const std::function<bool()>& done);

}  // namespace tally::platform
