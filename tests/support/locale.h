// Runs text tests under process locales whose case rules differ from English ones. The
// desktop toolkit sets the process locale from the user's settings, so lower-casing,
// case-insensitive matching and number parsing must give the same results under each.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

namespace tally::test {

// Sets the process locale for its lifetime and restores the one before.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) {
    if (const char* old = std::setlocale(LC_ALL, nullptr)) before_ = old;
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, before_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string before_ = "C";
  bool ok_ = false;
};

// The locales text tests run under: the neutral one, Turkish (dotted and dotless i) and
// German.
inline const char* const kTextLocales[] = {"C.UTF-8", "tr_TR.UTF-8", "de_DE.UTF-8"};

// Base of a parameterised test that runs its body under each of kTextLocales; a locale
// that is not installed skips with a message. Use with INSTANTIATE_TEXT_LOCALES(Suite).
class UnderLocale : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    locale_ = std::make_unique<ScopedLocale>(GetParam());
    if (!locale_->ok()) {
      GTEST_SKIP() << "locale " << GetParam() << " is not installed (scripts/setup generates it)";
    }
  }
  void TearDown() override { locale_.reset(); }

 private:
  std::unique_ptr<ScopedLocale> locale_;
};

inline std::string locale_param_name(const testing::TestParamInfo<const char*>& info) {
  std::string name;
  for (const char* p = info.param; *p != 0; ++p) {
    const char c = *p;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

}  // namespace tally::test

#define INSTANTIATE_TEXT_LOCALES(Suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Locales, Suite, testing::ValuesIn(tally::test::kTextLocales), \
                           tally::test::locale_param_name)
