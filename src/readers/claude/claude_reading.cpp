/*
 * Maps the cached usage JSON into a reading's windows. The five-hour and seven-day limits share
 * the group c:main, and each named model becomes a weekly window in a group of its own.
 */
#include "readers/claude/claude_reading.h"

#include "core/answer_text.h"
#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

SourceReading claude_reading_build(const json& value, double now_ms) {
  SourceReading r;
  IdTaker window_ids;
  IdTaker group_ids;
  // Both IdTakers keep ids unique within one reading; window lengths are in minutes, 300 for five
  // hours and 10080 for a week.
  const auto push = [&](const json* object, WindowKind kind, const std::string& id, double mins,
                        std::optional<std::string> group, const std::string& group_id) {
    percent_window_push(r.windows, now_ms, object, kind, window_ids.take(id), mins,
                        std::move(group), group_id);
  };
  // An absent or unusable window is skipped, so an answer that has only models still gives a
  // reading.
  if (const json* five = at(&value, "fiveHour"); percent_window_usable(five)) {
    push(five, WindowKind::s, "c:5h", 300.0, std::nullopt, "c:main");
  }
  if (const json* week = at(&value, "sevenDay"); percent_window_usable(week)) {
    push(week, WindowKind::w, "c:w", 10080.0, std::nullopt, "c:main");
  }
  const json* models = at(&value, "models");
  if (models != nullptr && models->is_array()) {
    for (const json& model : *models) {
      const std::string* name = text(at(&model, "name"));
      // A model needs a name for its ids: a model named X gives window c:m:X:w in group c:m:X.
      if (name == nullptr || !percent_window_usable(&model)) continue;
      // Two models of one name are two groups: the later one's ids get a number.
      push(&model, WindowKind::w, "c:m:" + *name + ":w", 10080.0,
           label_text_clean(at(&model, "name")), group_ids.take("c:m:" + *name));
    }
  }
  return r;
}

}  // namespace tally
