/*
 * Holds the one sink behind a mutex; event_emit copies the pointer under the lock and calls it
 * outside, so a concurrent replacement cannot free the sink mid-call.
 */
#include "core/events.h"

#include <mutex>

namespace tally {

namespace {
std::mutex g_sink_mutex;
std::shared_ptr<EventSink> g_sink;
}  // namespace

void event_sink_set(std::shared_ptr<EventSink> sink) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(sink);
}

bool event_emit(std::string_view event, const std::string& payload_json) {
  std::shared_ptr<EventSink> sink;
  {
    std::lock_guard lock(g_sink_mutex);
    sink = g_sink;
  }
  return sink && sink->emit(event, payload_json);
}

}  // namespace tally
