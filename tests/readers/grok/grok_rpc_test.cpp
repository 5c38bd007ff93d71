/*
 * Tests the Grok request writer and answer reader. grok_request_write must produce byte-exact
 * lines for its two allowed methods and must refuse any other name with an error and no line.
 * grok_answer_read is driven by ScriptedOutput, a callable that hands out scripted lines and then
 * reports a chosen end status. This lets the tests check which lines are skipped, that reading
 * stops right after the matching answer, and how each way the output can end maps to an answer
 * status.
 */
#include "readers/grok/grok_rpc.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace tally {
namespace {

TEST(GrokRequestWrite, ByteExactLinesAndOnlyTwoMethods) {
  EXPECT_EQ(grok_request_write(1, "initialize").line,
            R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"clientCapabilities":{},)"
            R"("clientInfo":{"name":"tallymere","version":"1.0.37"},)"
            R"("protocolVersion":1}})"
            "\n");
  EXPECT_EQ(grok_request_write(2, kGrokBillingMethod).line,
            R"({"id":2,"jsonrpc":"2.0","method":")" + std::string(kGrokBillingMethod) +
                R"(","params":{}})"
                "\n");
  // Method names are matched exactly, so a different case or an empty name is refused rather than
  // sent.
  for (const char* method : {"session/new", "Initialize", ""}) {
    const GrokRequest refused = grok_request_write(3, method);
    EXPECT_FALSE(refused.line) << method;
    EXPECT_EQ(refused.error, "grok: method " + std::string(method) + " is not allowed");
  }
}

// Hands out lines as the agent's standard output would, then the given end.
struct ScriptedOutput {
  std::deque<std::string> lines;
  platform::LineStatus end = platform::LineStatus::eof;
  // Each call pops the front line; once the queue is empty, every further call returns the
  // configured end status with no text.
  platform::LineResult operator()() {
    platform::LineResult r;
    if (lines.empty()) {
      r.status = end;
      return r;
    }
    r.status = platform::LineStatus::line;
    r.text = lines.front();
    lines.pop_front();
    return r;
  }
};

TEST(GrokAnswerRead, SkipsEverythingButTheAnswerToItsId) {
  // Every line before the last two must be skipped: blank and non-JSON text, an array, a
  // notification, a request from the agent carrying id 2, ids given as a string, a float, another
  // number or a negative, and bytes that are not UTF-8. Of the two valid answers, the first wins.
  ScriptedOutput out{{
      "",
      "Starting agent...",
      R"([1,2])",
      R"({"jsonrpc":"2.0","method":"session/update","params":{}})",
      R"({"jsonrpc":"2.0","id":2,"method":"fs/read","params":{}})",  // the agent asks
      R"({"jsonrpc":"2.0","id":"2","result":{}})",
      R"({"jsonrpc":"2.0","id":2.0,"result":{}})",
      R"({"jsonrpc":"2.0","id":1,"result":{}})",
      R"({"jsonrpc":"2.0","id":-2,"result":{}})",
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"n\":\"\xff\"}}",  // not UTF-8: not JSON
      R"({"jsonrpc":"2.0","id":2,"result":{"n":1}})",
      R"({"jsonrpc":"2.0","id":2,"result":{"n":2}})",
  }};
  // std::ref passes the script by reference, so the lines the reader consumes are gone from
  // out.lines afterwards.
  GrokAnswer got = grok_answer_read(std::ref(out), 2);
  ASSERT_EQ(got.status, GrokAnswerStatus::answer);
  EXPECT_EQ(got.answer.at("result").at("n"), 1);
  // Only the second answer is left, so the reader stopped at the first match.
  EXPECT_EQ(out.lines.size(), 1u);  // nothing read past the answer
}

TEST(GrokAnswerRead, EndsOfOutputWithoutAnAnswer) {
  using S = platform::LineStatus;
  const std::pair<S, GrokAnswerStatus> cases[] = {
      {S::eof, GrokAnswerStatus::closed},
      {S::failed, GrokAnswerStatus::closed},
      {S::too_long, GrokAnswerStatus::closed},
      {S::timed_out, GrokAnswerStatus::timed_out},
  };
  for (const auto& [end, status] : cases) {
    // The only line carries the string id "1", which never matches id 1, so each case runs to its
    // end status: eof, failed and too_long all become closed, and timed_out stays timed_out.
    ScriptedOutput out{{R"({"jsonrpc":"2.0","id":"1","result":{}})"}, end};
    EXPECT_EQ(grok_answer_read(std::ref(out), 1).status, status);
  }
}

}  // namespace
}  // namespace tally
