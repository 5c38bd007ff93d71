/*
 * Decides from the update manifest's JSON whether to offer a release: the announced version is
 * ranked against the running one by semantic-version precedence, and only a higher one goes on to
 * the package lookup, which takes the first platform key the manifest's platforms hold.
 * semver_compare splits pre-release and build into dotted identifiers for identifiers_compare.
 * signed_version_check then ties a package's verified trusted comment to the announced version.
 */
#include "reports/updates_manifest.h"

#include <algorithm>

#include "util/json.h"

namespace tally {

namespace {

// Splits on every dot and keeps empty pieces: "rc..1" gives "rc", "" and "1", and "rc." ends with
// an empty piece; only an empty text gives no identifiers.
std::vector<std::string_view> identifiers_of(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  while (true) {
    auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

// An empty identifier is not a number, so it ranks as a word.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int identifier_compare(std::string_view a, std::string_view b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) {
    // Compared by value without parsing, so any length is fine: leading zeros aside, the
    // longer number is the larger.
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    // After the zeros go, "010" and "9" become "10" and "9", and the longer wins; equal lengths
    // fall back to digit order, and "007" equals "7".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  // A numeric identifier ranks below any word, so "1" < "alpha"; two words compare in byte order.
  if (a_number != b_number) return a_number ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int identifiers_compare(std::string_view a, std::string_view b) {
  auto left = identifiers_of(a);
  auto right = identifiers_of(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (int c = identifier_compare(left[i], right[i]); c != 0) return c;
  }
  // Every shared identifier is equal, so the longer list ranks higher: "alpha" < "alpha.1".
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

int number_compare(unsigned a, unsigned b) { return a < b ? -1 : (a > b ? 1 : 0); }

const char* arch_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#else
  return "unknown";
#endif
}

std::optional<std::string> text_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

int semver_compare(const SemVer& a, const SemVer& b) {
  if (int c = number_compare(a.major, b.major); c != 0) return c;
  if (int c = number_compare(a.minor, b.minor); c != 0) return c;
  if (int c = number_compare(a.patch, b.patch); c != 0) return c;
  // Equal cores: a pre-release ranks below the release, so 1.0.0-rc.1 < 1.0.0.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = identifiers_compare(a.pre, b.pre); c != 0) return c;
  // Build metadata decides what is left, with none below some, so 1.0.0 < 1.0.0+1.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return identifiers_compare(a.build, b.build);
}

std::vector<std::string> update_platform_keys(std::optional<std::string_view> kind) {
  const std::string plain = std::string("linux-") + arch_name();
  std::vector<std::string> keys;
  // An empty kind counts as none; on x86_64 with kind "deb" the keys are "linux-x86_64-deb" then
  // "linux-x86_64".
  if (kind && !kind->empty()) keys.push_back(plain + "-" + std::string(*kind));
  keys.push_back(plain);
  return keys;
}

ManifestVerdict update_manifest_evaluate(std::string_view text, const SemVer& running,
                                         const std::vector<std::string>& platform_keys) {
  ManifestVerdict verdict;
  auto parsed = json_parse(strip_boms(text));
  if (!parsed || !parsed->is_object()) {
    verdict.error = "the update manifest is not a JSON object";
    return verdict;
  }
  const json& manifest = *parsed;
  auto version = text_member(manifest, "version");
  SemVer announced;
  if (!version) {
    verdict.error = "the update manifest has no version";
    return verdict;
  }
  if (!semver_parse(*version, announced)) {
    verdict.error = "the update manifest's version is not a semantic version";
    return verdict;
  }
  // The version is ranked before platforms are read, so a manifest announcing an equal or lower
  // version is up to date even when its platforms are malformed.
  if (semver_compare(announced, running) <= 0) {
    verdict.kind = ManifestVerdict::Kind::up_to_date;
    return verdict;
  }
  // Kept as the announced text, since signed_version_check compares it word for word; kind stays
  // failure until url and signature are found.
  verdict.release.version = *version;
  // Without a platforms member the manifest itself carries the url and signature.
  const json* entry = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) {
      verdict.error = "the update manifest's platforms are not an object";
      return verdict;
    }
    entry = nullptr;
    // The first key present wins, even when its value is not an object, which then fails rather
    // than falling back to the next key.
    for (const auto& key : platform_keys) {
      if (auto found = platforms->find(key); found != platforms->end()) {
        entry = &*found;
        break;
      }
    }
    if (entry == nullptr) {
      verdict.kind = ManifestVerdict::Kind::no_build;
      return verdict;
    }
    if (!entry->is_object()) {
      verdict.error = "the update manifest's package entry is not an object";
      return verdict;
    }
  }
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || !signature) {
    verdict.error = "the update manifest has no package url or signature";
    return verdict;
  }
  verdict.kind = ManifestVerdict::Kind::release;
  verdict.release.url = std::move(*url);
  verdict.release.signature = std::move(*signature);
  return verdict;
}

std::string signed_version_check(std::string_view trusted_comment, std::string_view announced,
                                 std::string_view running) {
  std::vector<std::string_view> named;
  std::size_t i = 0;
  // Splits on spaces and tabs, skipping the empty words that runs of separators make; "tallymere
  // 1.0.38" yields the one version "1.0.38".
  while (i < trusted_comment.size()) {
    const std::size_t end =
        std::min(trusted_comment.find_first_of(" \t", i), trusted_comment.size());
    const std::string_view word = trusted_comment.substr(i, end - i);
    SemVer parsed;
    if (!word.empty() && semver_parse(word, parsed)) named.push_back(word);
    i = end + 1;
  }
  if (named.empty())
    return "the update's signature names no version, so it cannot vouch for version " +
           std::string(announced);
  // Refused even when both words are the same version.
  if (named.size() > 1) return "the update's signature names more than one version";
  const std::string version(named.front());
  if (version != announced)
    return "the update's signature is for version " + version + ", not for the announced " +
           std::string(announced);
  SemVer signed_version, running_version;
  semver_parse(version, signed_version);
  // An unparsable running version refuses the package as well.
  if (!semver_parse(running, running_version) ||
      semver_compare(signed_version, running_version) <= 0) {
    return "the update's signature is for version " + version +
           ", which is not newer than the running " + std::string(running);
  }
  return {};
}

}  // namespace tally
