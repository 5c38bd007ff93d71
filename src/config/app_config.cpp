#include "config/app_config.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/thread.h"
#include "util/ascii.h"

// The build's version, which only the mark below takes: everything else asks app_version().
#ifndef TALLYMERE_VERSION
#error "TALLYMERE_VERSION is not defined"
#endif
#ifndef TALLYMERE_UPDATE_ENDPOINT
#define TALLYMERE_UPDATE_ENDPOINT ""
#endif
#ifndef TALLYMERE_UPDATE_PUBKEY
#define TALLYMERE_UPDATE_PUBKEY ""
#endif

// The word before the version in the program file (see kVersionMarked).
#define TALLYMERE_VERSION_WORD "tallymere-version:"

namespace tally {

// The build's version as it stands in the program file, after a fixed word and before a NUL,
// so that scripts/sign-release reads a package's version without running it (the package may
// be for another machine). The program takes its version from here too: what the script
// reads is what the program reports.
extern const char kVersionMarked[];
[[gnu::used]] const char kVersionMarked[] = TALLYMERE_VERSION_WORD TALLYMERE_VERSION;

namespace {

bool parse_number(std::string_view& text, unsigned& out) {
  std::size_t i = 0;
  unsigned long long v = 0;
  while (i < text.size() && ascii_digit(text[i])) {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    if (v > 0xFFFFFFFFull) return false;
    ++i;
  }
  if (i == 0 || (i > 1 && text[0] == '0')) return false;
  out = static_cast<unsigned>(v);
  text.remove_prefix(i);
  return true;
}

bool identifiers_valid(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!ascii_alnum(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

bool semver_parse(std::string_view text, SemVer& out) {
  SemVer v;
  if (!parse_number(text, v.major) || text.empty() || text[0] != '.') return false;
  text.remove_prefix(1);
  if (!parse_number(text, v.minor) || text.empty() || text[0] != '.') return false;
  text.remove_prefix(1);
  if (!parse_number(text, v.patch)) return false;
  if (!text.empty() && text[0] == '-') {
    auto plus = text.find('+');
    v.pre = std::string(
        text.substr(1, plus == std::string_view::npos ? std::string_view::npos : plus - 1));
    if (!identifiers_valid(v.pre)) return false;
    text.remove_prefix(plus == std::string_view::npos ? text.size() : plus);
  }
  if (!text.empty() && text[0] == '+') {
    v.build = std::string(text.substr(1));
    if (!identifiers_valid(v.build)) return false;
    text = {};
  }
  if (!text.empty()) return false;
  out = v;
  return true;
}

AppConfig context_build_for(std::string_view version) {
  AppConfig c;
  c.product_name = "Tallymere";
  c.version = std::string(version);
  if (!semver_parse(c.version, c.semver))
    throw std::runtime_error("the program's version \"" + c.version +
                             "\" is not a semantic version");
  c.identifier = "com.kestrelwick.ombrisca";
  c.package_name = "vantorel";
  c.content_security_policy =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; frame-src "
      "'none'";
  if (std::string_view(TALLYMERE_UPDATE_ENDPOINT).size() > 0)
    c.update_endpoints.push_back(TALLYMERE_UPDATE_ENDPOINT);
  c.update_pubkey = TALLYMERE_UPDATE_PUBKEY;
  return c;
}

std::string_view app_version() {
  const char* marked = kVersionMarked;
  // The compiler knows the array's bytes; this keeps it from answering a copy made at build
  // time, so a program file whose mark says another version answers that version.
  asm("" : "+r"(marked));
  return std::string_view(marked + sizeof(TALLYMERE_VERSION_WORD) - 1);
}

AppConfig context_build() { return context_build_for(app_version()); }

AppConfig context_build_at_start(const std::function<AppConfig()>& build) {
  std::optional<AppConfig> config;
  std::string why = "the configuration was not built";
  const bool ran = platform::thread_run_with_stack(8u << 20, [&] {
    try {
      config = build();
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
  });
  if (!ran) why = "unable to create thread with 8MiB stack";
  if (config) return std::move(*config);
  // Nothing has started yet that could need to finish: the process ends here and now.
  std::fprintf(stderr, "Tallymere could not build its configuration: %s\n", why.c_str());
  std::fflush(nullptr);
  std::_Exit(101);
}

}  // namespace tally
