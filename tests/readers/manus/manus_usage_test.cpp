// The Manus reader: the answer's shapes as a table over status and reply, and the request as
// the loopback fake of the API sees it.
#include "readers/manus/manus_usage.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/manus_fake.h"

namespace tally {
namespace {

// Tests manus_answer_parse as a table over HTTP status and parsed reply, and manus_usage_fetch
// against the loopback fake.
TEST(ManusAnswer, ShapesOfTheReply) {
  struct Case {
    const char* name;
    long status;
    const char* reply;   // nullptr: the body was no JSON
    const char* answer;  // the expected answer's JSON text, or nullptr
    const char* error;   // the expected error, when there is no answer
  };
  // Camel-case names map to snake_case, and the RFC 3339 text becomes epoch seconds. Millisecond
  // times and zone offsets reduce to the same second, with the fraction dropped. " 3 " becomes
  // 3.0, while "lots" and true become null. An unusable time gives 0, a non-text interval gives
  // "", and 1e30 is capped at the int64 maximum. Error codes keep only word characters, at most 40
  // of them.
  const Case cases[] = {
      {"wrapped camelCase with a numeric text and an RFC 3339 time", 200,
       R"({"ok":true,"data":{"totalCredits":"120.5","refreshCredits":20,
           "maxRefreshCredits":100,"nextRefreshTime":"2030-01-01T00:00:00Z"}})",
       R"({"max_refresh_credits":100,"next_refresh_time":1893456000,"refresh_credits":20,
           "total_credits":120.5})",
       nullptr},
      {"top level, times in milliseconds, texts and offsets, interval lower-cased", 200,
       R"({"total_credits":7,"current_period_end":1893456000999,
           "next_refresh_time":"2030-01-01T01:00:00.75+01:00","refresh_interval":"Weekly",
           "free_credits":"lots","addon_credits":" 3 ","event_credits":true,"unknown":1})",
       R"({"addon_credits":3.0,"current_period_end":1893456000,"event_credits":null,
           "free_credits":null,"next_refresh_time":1893456000,"refresh_interval":"weekly",
           "total_credits":7})",
       nullptr},
      {"a time that fits no rule, an interval that is no text, a huge time", 200,
       R"({"periodicCredits":0,"nextRefreshTime":"soon","refreshInterval":7,
           "currentPeriodEnd":1e30})",
       R"({"current_period_end":9223372036854775807,"next_refresh_time":0,
           "periodic_credits":0,"refresh_interval":""})",
       nullptr},
      {"a date-time without a zone and a bare date name no instant", 200,
       R"({"totalCredits":1,"nextRefreshTime":"2030-01-01T00:00:00",
           "currentPeriodEnd":"2030-01-01"})",
       R"({"current_period_end":0,"next_refresh_time":0,"total_credits":1})", nullptr},
      {"the later spelling in byte order wins", 200, R"({"totalCredits":1,"total_credits":2})",
       R"({"total_credits":2})", nullptr},
      {"the first wrapper that is an object holds the credits", 200,
       R"({"data":"x","result":{"refresh_credits":4},"response":{"total_credits":9}})",
       R"({"refresh_credits":4})", nullptr},
      {"a numbered status with usable credits is still an answer", 500, R"({"total_credits":1})",
       R"({"total_credits":1})", nullptr},
      {"401 is a rejected key whatever the body", 401, R"({"total_credits":1})", nullptr,
       "Manus key not accepted"},
      {"403", 403, nullptr, nullptr, "Manus key not accepted"},
      {"ok false with an error code", 200,
       R"({"ok":false,"error":{"code":"quota-exceeded!"},"total_credits":5})", nullptr,
       "manus: HTTP 200 quotaexceeded"},
      {"an error code is cut to 40 word characters", 429,
       R"({"ok":false,"error":{"code":"a-bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"}})",
       nullptr, "manus: HTTP 429 abcdefghijklmnopqrstuvwxyzabcdefghijklmn"},
      {"a total that is no number beats a numeric refresh", 200,
       R"({"total_credits":"n/a","refresh_credits":3})", nullptr,
       "manus: unexpected answer, fields refresh_credits,total_credits"},
      {"a wrapper without known fields", 200, R"({"data":{"foo":1}})", nullptr,
       "manus: unexpected answer, fields data / data: foo"},
      {"a reply that is no object", 200, "[1,2]", nullptr, "manus: unexpected answer, fields none"},
      {"no JSON at all, not 200", 502, nullptr, nullptr, "manus: HTTP 502"},
      {"an error code that is no text", 200, R"({"ok":false,"error":{"code":12}})", nullptr,
       "manus: unexpected answer, fields error,ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null case stands for a body that held no JSON.
    const json reply = c.reply != nullptr ? json::parse(c.reply) : json(nullptr);
    Outcome got = manus_answer_parse(c.status, reply);
    if (c.answer != nullptr) {
      ASSERT_TRUE(got.value) << got.error;
      // Compared as text, so integers must stay integers.
      EXPECT_EQ(json_dump(*got.value), json_dump(json::parse(c.answer)));
    } else {
      // gtest streams the message only when the check fails, so got.value is only dereferenced
      // when it holds a value.
      EXPECT_FALSE(got.value) << json_dump(*got.value);
      EXPECT_EQ(got.error, c.error);
    }
  }
}

class ManusRequest : public testing::Test {
 protected:
  test::ManusFake fake_;
};

// A loopback port on which nothing listens.
int closed_port() {
  // Binding to port 0 lets the system choose a free loopback port, which is read back. The socket
  // is closed without listening. If bind or getsockname fails, the result is 0.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// Dots, dashes and underscores in the key pass through untouched. The text "10" becomes 10.0,
// while the numeric 50 stays an integer.
TEST_F(ManusRequest, SendsTheKeyUnchangedToTheUsagePathAndParsesTheAnswer) {
  fake_.answer(200, R"({"data":{"total_credits":50,"refresh_credits":"10"}})");
  Outcome got = manus_usage_fetch("mk-abc.DEF_123");
  ASSERT_TRUE(got.value) << got.error;
  EXPECT_EQ(json_dump(*got.value), R"({"refresh_credits":10.0,"total_credits":50})");
  ASSERT_EQ(fake_.seen().size(), 1u);
  EXPECT_EQ(fake_.seen()[0].path, "/v2/usage.availableCredits");
  EXPECT_EQ(fake_.seen()[0].key, "mk-abc.DEF_123");

  fake_.answer(401, R"({"error":{"code":"bad_key"}})");
  EXPECT_EQ(manus_usage_fetch("mk-abc").error, "Manus key not accepted");
}

// Keys that would split or add headers never leave the program.
TEST_F(ManusRequest, AKeyThatCannotGoIntoAHeaderSendsNothing) {
  // The cases are an empty key, a CRLF that adds a header, a space, a tab and a control byte. Each
  // is refused before any request is sent.
  for (const char* key : {"", "mk\r\nX-Other: 1", "mk abc", "mk\tabc", "mk\x01"}) {
    EXPECT_EQ(manus_usage_fetch(key).error, "Manus key looks wrong") << key;
  }
  EXPECT_TRUE(fake_.seen().empty());
}

TEST_F(ManusRequest, ARedirectIsNotFollowedAndALongBodyIsNoJson) {
  fake_.redirect();
  EXPECT_EQ(manus_usage_fetch("mk-abc").error, "manus: HTTP 302");
  // The fake saw only the first request, so the redirect target was never contacted.
  ASSERT_EQ(fake_.seen().size(), 1u);  // the key went nowhere else

  // 2u << 20 gives 2 MiB of padding. The reader treats a body this long as no JSON, even though it
  // is valid JSON text.
  std::string long_body = R"({"total_credits":1,"pad":")" + std::string(2u << 20, 'x') + "\"}";
  fake_.answer(200, std::move(long_body));
  EXPECT_EQ(manus_usage_fetch("mk-abc").error, "manus: unexpected answer, fields none");
}

TEST(ManusTransport, FailuresNameTheSourceButNotTheAddress) {
  const std::string base = "http://127.0.0.1:" + std::to_string(closed_port());
  // Points the reader at the closed port. The base is reset to empty before any check, so a failed
  // check cannot leave it set for later tests.
  manus_test_base_set(base);
  const std::string error = manus_usage_fetch("mk-abc").error;
  manus_test_base_set({});
  EXPECT_TRUE(error.starts_with("manus: ")) << error;
  // 7 is the length of "manus: ", so the error must give some reason beyond the prefix.
  EXPECT_GT(error.size(), 7u);
  EXPECT_EQ(error.find("/v2/usage"), std::string::npos) << error;
  EXPECT_EQ(error.find("mk-abc"), std::string::npos) << error;
}

}  // namespace
}  // namespace tally
