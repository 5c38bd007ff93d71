// Events leave the core through one sink: the shell delivers them to the pages, tests
// record them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tally {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Delivers a named event with its JSON payload text; false when it could not.
  virtual bool emit(std::string_view event, const std::string& payload_json) = 0;
};

// Installs the sink; a null sink drops every event.
void event_sink_set(std::shared_ptr<EventSink> sink);

// Emits through the installed sink; false when there is none or it failed.
bool event_emit(std::string_view event, const std::string& payload_json);

}  // namespace tally
