/*
 * Checks two steps of error handling: error_status_classify sorts a source's error text into an
 * ErrorClass by the fragments it holds, and provider_cards_build turns per-source reading and
 * extra records, plus detection flags, into one card per source. The card's state follows the
 * class of whichever error text wins. The classification table runs under every text locale, while
 * the card test runs once over the installed sources.
 */
#include "core/error_states.h"

#include <gtest/gtest.h>

#include "core/snapshot.h"
#include "support/installed_sources.h"
#include "support/locale.h"

namespace tally {
namespace {

// The table runs under each of the text locales: GTK sets the process locale from the
// desktop's language, and the classes must not follow it.
class ErrorStatusClassify : public test::UnderLocale {};
INSTANTIATE_TEXT_LOCALES(ErrorStatusClassify);

TEST_P(ErrorStatusClassify, FragmentsDecideTheClassInOrder) {
  using E = ErrorClass;
  struct Case {
    const char* text;
    ErrorClass cls;
  };
  // Matching ignores case and finds a fragment anywhere in the text, as in "(not signed in)" at
  // the end of the copilot line. A text with no known fragment, the empty one included, is other.
  // "billing" alone is not enough: "grok timed out (billing)" stays other, while "no personal
  // Copilot billing" is managed_by_org.
  const Case cases[] = {
      {"Claude Code is not installed", E::not_installed},
      {"GROK CLI IS NOT INSTALLED", E::not_installed},
      {"Antigravity is not running", E::not_running},
      {"not signed in", E::signin_needed},
      {"copilot: app sign-in expired (not signed in)", E::signin_needed},
      {"codex: Authentication Required", E::signin_needed},
      {"kiro: not logged in", E::signin_needed},
      {"Log In Required", E::signin_needed},
      {"NOT LOGGED IN", E::signin_needed},
      {"LOGIN REQUIRED", E::signin_needed},
      {"Codex: NOT SIGNED IN", E::signin_needed},
      {"login required", E::signin_needed},
      {"Manus key not accepted", E::signin_needed},
      {"copilot: needs scope read:user", E::signin_needed},
      {"kiro: plan managed by admin", E::managed_by_org},
      {"copilot: no personal Copilot billing", E::managed_by_org},
      {"grok: format changed, method not found", E::format_changed},
      {"deepseek: unexpected answer, fields [a]", E::format_changed},
      {"no limits", E::format_changed},
      // Earlier groups win over later ones.
      {"not installed and not signed in", E::not_installed},
      {"not installed, no limits", E::not_installed},
      {"not running: login required", E::not_running},
      // The Kelvin sign lower-cases to "k", so this reads "key not accepted".
      {"OpenRouter \xE2\x84\xAA"
       "EY NOT ACCEPTED",
       E::signin_needed},
      {"grok timed out (billing)", E::other},
      {"could not reach the Antigravity server", E::other},
      {"unreadable answer (exit 1)", E::other},
      {"no reader", E::other},
      {"", E::other},
  };
  for (const auto& c : cases) {
    // The text is printed with a failure so the failing row can be told apart among the cases.
    EXPECT_EQ(error_status_classify(c.text), c.cls) << c.text;
  }
}

class ProviderCardsBuild : public testing::Test {
 protected:
  test::InstalledSources sources_;
};

// The card of a source takes its state from the class of its error text; an error beats a
// reading, the extra record's error beats the reading record's, and an empty text is none.
TEST_F(ProviderCardsBuild, ErrorTextsDecideTheCardState) {
  struct Case {
    std::size_t row;
    const char* reading_error;  // nullptr: none
    const char* extra_error;
    bool has_value;
    bool detected;
    SourceState state;
    const char* error;  // the card's error, nullptr: none
  };
  // Worked rows: OpenRouter's reading error "timed out" would be other on its own, but the extra
  // error "key not accepted" wins, giving auth_needed and that text. MiniMax has a value, an empty
  // error and no detection, and still comes out ok with no error. Claude is detected, but its "not
  // installed" text still makes it not_detected. Kimi is detected with no value and no error, so
  // it is detected_not_configured.
  const Case cases[] = {
      {kClaude, "Claude Code is not installed", nullptr, false, true, SourceState::not_detected,
       "Claude Code is not installed"},
      {kAntigravity, "Antigravity is not running", nullptr, false, true, SourceState::not_running,
       "Antigravity is not running"},
      {kGrok, "grok: not signed in", nullptr, false, true, SourceState::auth_needed,
       "grok: not signed in"},
      {kKiro, "kiro: plan managed by admin", nullptr, true, true, SourceState::managed_by_org,
       "kiro: plan managed by admin"},
      {kDeepSeek, "deepseek: unexpected answer, fields [a]", nullptr, false, true,
       SourceState::format_changed, "deepseek: unexpected answer, fields [a]"},
      {kCodex, "could not reach the server", nullptr, true, true, SourceState::error,
       "could not reach the server"},
      {kOpenRouter, "timed out", "OpenRouter key not accepted", false, true,
       SourceState::auth_needed, "OpenRouter key not accepted"},
      {kManus, nullptr, "Manus key not accepted", true, true, SourceState::auth_needed,
       "Manus key not accepted"},
      {kMiniMax, "", nullptr, true, false, SourceState::ok, nullptr},
      {kKimi, nullptr, nullptr, false, true, SourceState::detected_not_configured, nullptr},
      {kOpenAi, nullptr, nullptr, false, false, SourceState::not_detected, nullptr},
  };
  // The arrays are value-initialized, so every row not named in the cases has no error, no value
  // and no detection flag.
  std::array<ReadingRecord, kSourceCount> readings{};
  std::array<ExtraRecord, kSourceCount> extras{};
  DetectionFlags detected{};
  for (const auto& c : cases) {
    if (c.reading_error != nullptr) readings[c.row].error = c.reading_error;
    if (c.extra_error != nullptr) extras[c.row].error = c.extra_error;
    if (c.has_value) readings[c.row].value = json::object();
    detected[c.row] = c.detected;
  }
  const auto cards = provider_cards_build(readings, extras, 1700000000000, detected, Settings());
  // There is one card for each source row, indexed by row, which is why cards[c.row] below finds
  // the case's card.
  ASSERT_EQ(cards.size(), kSourceCount);
  for (const auto& c : cases) {
    const auto& card = cards[c.row];
    EXPECT_EQ(card.state, c.state) << card.id;
    // A null error in the table must give an absent error on the card, not an empty string; the
    // MiniMax row's "" checks this.
    EXPECT_EQ(card.error, c.error != nullptr ? std::optional<std::string>(c.error) : std::nullopt)
        << card.id;
  }
}

}  // namespace
}  // namespace tally
