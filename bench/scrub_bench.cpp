// Scrubbing: time to scrub 1 MiB of report-like text (paths, links with queries, keys,
// tokens, ids, numbers and text in several scripts) in message mode, and to read the usage
// lines of a 1 MiB text answer of the command-line tool. Prints the median of each in
// milliseconds, one line: "<scrub> <usage lines>".
//   build/default/bench/bench_scrub [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "readers/claude/claude_usage_parse.h"
#include "reports/scrub.h"

namespace {

std::string report_text(std::size_t size) {
  const char* lines[] = {
      "2025-07-10 14:00:01 codex: HTTP 401 unauthorized from "
      "https://api.example.com/v1/usage?token=abc123&x=1\n",
      "could not read /home/alice/.config/tally/settings.json (os error 13) for alice\n",
      "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJl\n",
      "request 123e4567-e89b-12d3-a456-426614174000 took 1532 ms, 37% used, 0123456789abcdef0123\n",
      "Caf\xC3\xA9 na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
      "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
      "\xF0\x9F\x98\x80 status 503 at C:\\Users\\Alice\\AppData mail bob@example.org\n",
      "api_key=sk-live-ABCDEFGHIJKLMNOPQRSTUVWX1234 bot123456:ABCDEFGHIJKLMNOPQRSTUVWXYZ ok\n",
  };
  std::string text;
  text.reserve(size + 256);
  for (std::size_t i = 0; text.size() < size; ++i) text += lines[i % std::size(lines)];
  text.resize(size);
  // Do not end inside a character.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

std::string usage_text(std::size_t size) {
  std::string text;
  text.reserve(size + 128);
  while (text.size() < size) {
    text +=
        "Current session: 37% used\nResets 3pm (Europe/Berlin)\n"
        "Current week (all models): 12% used\nsome other line of the answer\n";
  }
  return text;
}

template <typename F>
double median_ms(int runs, F&& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const auto stop = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::size_t mib = 1u << 20;
  const std::string report = report_text(mib);
  const std::string answer = usage_text(mib);
  tally::ScrubContext context;
  context.home = "/home/alice";
  context.user_name = "alice";
  context.mask_values = {"limits-0123456789abcdef0123"};
  context.message_mode = true;

  volatile std::size_t sink = 0;
  const double scrub =
      median_ms(runs, [&] { sink = sink + tally::error_text_scrub(report, context).size(); });
  const double usage = median_ms(runs, [&] {
    auto parsed = tally::claude_usage_lines_parse(answer, 1752156000000);
    sink = sink + (parsed ? parsed->size() : 0);
  });
  std::printf("%.1f %.1f\n", scrub, usage);
  return 0;
}
