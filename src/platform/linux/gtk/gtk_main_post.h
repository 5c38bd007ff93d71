// Hands a job to the GTK main loop (the default main context) to run on the main thread.
#pragma once

#include <functional>

namespace tally::platform {

// Queues the job; it runs on a later iteration of the main loop, never inside this call.
void gtk_main_post(std::function<void()> job);

}  // namespace tally::platform
