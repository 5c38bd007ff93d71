#include "core/cards.h"

#include <cmath>

#include "util/json.h"

namespace tally {

void window_push(std::vector<LimitWindow>& windows, double now_ms, WindowFields fields) {
  if (fields.resetsAt && std::isnan(*fields.resetsAt)) fields.resetsAt.reset();
  if (fields.resetsAt && now_ms >= *fields.resetsAt) return;
  windows.push_back(LimitWindow{std::move(fields.id), fields.kind, fields.leftPct, fields.resetsAt,
                                std::move(fields.group), fields.mins, std::string(fields.groupId)});
}

namespace {

void write_key(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

void write_opt_number(std::string& out, const std::optional<double>& v) {
  if (v) {
    json_number_write(*v, out);
  } else {
    out += "null";
  }
}

void write_opt_string(std::string& out, const std::optional<std::string>& v) {
  if (v) {
    json_write_string(out, *v);
  } else {
    out += "null";
  }
}

void write_opt_period(std::string& out, const std::optional<WindowKind>& period) {
  if (period) {
    json_write_string(out, window_kind_word(*period));
  } else {
    out += "null";
  }
}

template <typename T, typename F>
void write_array(std::string& out, const std::vector<T>& items, F write_item) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    write_item(out, items[i]);
  }
  out += ']';
}

void write_window(std::string& out, const LimitWindow& w) {
  out += '{';
  write_key(out, "id");
  json_write_string(out, w.id);
  out += ',';
  write_key(out, "kind");
  json_write_string(out, window_kind_word(w.kind));
  out += ',';
  write_key(out, "leftPct");
  out += std::to_string(w.leftPct);
  out += ',';
  write_key(out, "resetsAt");
  write_opt_number(out, w.resetsAt);
  out += ',';
  write_key(out, "group");
  write_opt_string(out, w.group);
  out += ',';
  write_key(out, "mins");
  write_opt_number(out, w.mins);
  out += ',';
  write_key(out, "groupId");
  json_write_string(out, w.groupId);
  out += '}';
}

void write_balance(std::string& out, const Balance& b) {
  out += '{';
  write_key(out, "id");
  json_write_string(out, b.id);
  out += ',';
  write_key(out, "amount");
  json_number_write(b.amount, out);
  out += ',';
  write_key(out, "unit");
  json_write_string(out, b.unit);
  if (b.currency) {
    out += ',';
    write_key(out, "currency");
    json_write_string(out, *b.currency);
  }
  out += '}';
}

void write_spend(std::string& out, const Spend& s) {
  out += '{';
  write_key(out, "id");
  json_write_string(out, s.id);
  out += ',';
  write_key(out, "amount");
  json_number_write(s.amount, out);
  out += ',';
  write_key(out, "currency");
  json_write_string(out, s.currency);
  out += ',';
  write_key(out, "period");
  write_opt_period(out, s.period);
  out += '}';
}

void write_used(std::string& out, const UsedAmount& u) {
  out += '{';
  write_key(out, "id");
  json_write_string(out, u.id);
  out += ',';
  write_key(out, "amount");
  json_number_write(u.amount, out);
  out += ',';
  write_key(out, "unit");
  json_write_string(out, u.unit);
  out += ',';
  write_key(out, "period");
  write_opt_period(out, u.period);
  out += '}';
}

void write_reading(std::string& out, const SourceReading& r) {
  out += '{';
  write_key(out, "plan");
  write_opt_string(out, r.plan);
  out += ',';
  write_key(out, "windows");
  write_array(out, r.windows, write_window);
  out += ',';
  write_key(out, "balances");
  write_array(out, r.balances, write_balance);
  out += ',';
  write_key(out, "spend");
  write_array(out, r.spend, write_spend);
  if (!r.used.empty()) {
    out += ',';
    write_key(out, "used");
    write_array(out, r.used, write_used);
  }
  out += ',';
  write_key(out, "renewsAt");
  write_opt_number(out, r.renewsAt);
  out += ',';
  write_key(out, "detail");
  write_array(out, r.detail, [](std::string& o, const std::string& d) { json_write_string(o, d); });
  out += '}';
}

void write_card(std::string& out, const SourceCard& c) {
  out += '{';
  write_key(out, "id");
  json_write_string(out, c.id);
  out += ',';
  write_key(out, "name");
  json_write_string(out, c.name);
  out += ',';
  write_key(out, "kind");
  json_write_string(out, source_kind_word(c.kind));
  out += ',';
  write_key(out, "state");
  json_write_string(out, source_state_word(c.state));
  out += ',';
  write_key(out, "visibility");
  json_write_string(out, visibility_word(c.visibility));
  out += ',';
  write_key(out, "detected");
  out += c.detected ? "true" : "false";
  out += ',';
  write_key(out, "reading");
  if (c.reading) {
    write_reading(out, *c.reading);
  } else {
    out += "null";
  }
  out += ',';
  write_key(out, "ageS");
  out += c.ageS ? std::to_string(*c.ageS) : "null";
  out += ',';
  write_key(out, "error");
  write_opt_string(out, c.error);
  out += '}';
}

}  // namespace

void provider_cards_write(std::string& out, const std::vector<SourceCard>& cards) {
  write_array(out, cards, write_card);
}

DetectionCacheGuard detection_cache_lock() {
  static std::mutex mutex;
  static std::optional<DetectionFlags> flags;
  return DetectionCacheGuard{std::unique_lock(mutex), flags};
}

}  // namespace tally
