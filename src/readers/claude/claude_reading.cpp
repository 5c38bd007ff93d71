#include "readers/claude/claude_reading.h"

#include "core/answer_text.h"
#include "core/reading_parts.h"
#include "util/json_access.h"

namespace tally {

SourceReading claude_reading_build(const json& value, double now_ms) {
  SourceReading r;
  percent_window_push(r.windows, now_ms, at(&value, "fiveHour"), WindowKind::s, "c:5h", 300.0,
                      std::nullopt, "c:main");
  percent_window_push(r.windows, now_ms, at(&value, "sevenDay"), WindowKind::w, "c:w", 10080.0,
                      std::nullopt, "c:main");
  const json* models = at(&value, "models");
  if (models != nullptr && models->is_array()) {
    for (const json& model : *models) {
      const std::string* name = text(at(&model, "name"));
      if (name == nullptr) continue;
      percent_window_push(r.windows, now_ms, &model, WindowKind::w, "c:m:" + *name + ":w", 10080.0,
                          label_text_clean(at(&model, "name")), "c:m:" + *name);
    }
  }
  return r;
}

}  // namespace tally
