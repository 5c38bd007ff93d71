#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>

#include "accounts/accounts_file.h"
#include "core/history_file.h"
#include "core/settings.h"
#include "core/slots.h"
#include "core/source_table.h"
#include "shell/commands_test_support.h"
#include "support/installed_sources.h"

namespace tally {
namespace {

using test::call;
namespace fs = std::filesystem;

class FilesCommands : public test::BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    sources_.install();  // the sources' own rules for a visibility change
  }
  test::SavedSources sources_;

  // The visibility command rewrites settings.json, then starts a pass that reads it: once
  // this answers, that pass is over, and no pass reads the next file a test puts there.
  static test::Answer show_kiro() {
    test::Answer answer =
        call("provider_visibility_set", json{{"id", "kiro"}, {"visibility", "show"}});
    passes_settle();
    return answer;
  }

  // A file of the user's with the text, linked at history.jsonl's name; no notice left over
  // from an earlier test. Answers the file's path.
  fs::path history_linked_to_notes(const std::string& text) {
    call("set_aside_take");  // whatever an earlier test left
    fs::create_directories(data_dir());
    const auto notes = home_.path() / "notes.txt";
    EXPECT_EQ(file_write_atomic(notes, text), "");
    fs::create_symlink(notes, data_dir() / "history.jsonl");
    return notes;
  }

  // Nothing but the named files in the data folder: no temporary file is left behind.
  void expect_only(std::initializer_list<std::string> names) {
    std::set<std::string> want(names), got;
    for (const auto& e : fs::directory_iterator(data_dir())) got.insert(e.path().filename());
    EXPECT_EQ(got, want);
  }
};

TEST_F(FilesCommands, SettingsWriteRefusesAnythingButOneJsonValueAndKeepsTheFile) {
  data_file_put("settings.json", R"({"old":1})");
  for (const std::string text : {"{", "", "{} x", "\xEF\xBB\xBF{}", "{\"a\":1,}", "nul"}) {
    auto answer = call("settings_write", json{{"text", text}});
    EXPECT_FALSE(answer.ok) << text;
    EXPECT_TRUE(answer.text.starts_with("parse error at line 1, column ")) << answer.text;
    EXPECT_EQ(data_file("settings.json"), R"({"old":1})");
  }
  // Valid JSON nested deeper than any read takes.
  const std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  auto answer = call("settings_write", json{{"text", deep}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "nested deeper than " + std::to_string(kJsonDepthLimit) + " levels");
  EXPECT_EQ(data_file("settings.json"), R"({"old":1})");
  expect_only({"settings.json"});
}

TEST_F(FilesCommands, SettingsWriteKeepsTheTextAsSent) {
  for (const std::string text : {"[1]", "5", " {\"b\":1,\n \"a\":[2.50]} ", "\"x\""}) {
    auto answer = call("settings_write", json{{"text", text}});
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    EXPECT_EQ(data_file("settings.json"), text);  // the folder was made for the first one
  }
  // A value that is not an object is not settings: it was kept before it was written over.
  EXPECT_EQ(data_file("settings.json.bad"), "5");
  expect_only({"settings.json", "settings.json.bad"});
}

// A whole-file write puts a new file in place (temporary file, then rename): a second name
// of the old file still shows the old content, where writing into the file would have
// changed it, and a crash halfway could have left it torn.
TEST_F(FilesCommands, WholeFileWritesReplaceTheFileInsteadOfWritingIntoIt) {
  // A history with a line that is no point, which a rewrite drops.
  const std::string history = "{\"at\":1748779200000,\"id\":\"c:5h\",\"left\":40}\n{\"old\":1}\n";
  const struct {
    const char* command;
    json args;
    const char* file;
    std::string old;
  } cases[] = {
      {"settings_write", {{"text", "{\"new\":1}"}}, "settings.json", "{\"old\":1}"},
      {"provider_visibility_set",
       {{"id", "kiro"}, {"visibility", "show"}},
       "settings.json",
       "{\"old\":1}"},
      {"history_rewrite", {{"now", 1748779200000.0}}, "history.jsonl", history},
  };
  for (const auto& c : cases) {
    data_file_put(c.file, c.old);
    fs::remove(home_.path() / "old");
    fs::create_hard_link(data_dir() / c.file, home_.path() / "old");
    ASSERT_TRUE(call(c.command, c.args).ok) << c.command;
    EXPECT_EQ(file_read(home_.path() / "old"), c.old) << c.command;
    EXPECT_NE(data_file(c.file), c.old) << c.command;
  }
}

TEST_F(FilesCommands, SettingsReadGivesTheTextWithoutAByteOrderMark) {
  EXPECT_EQ(call("settings_read").value(), "{}");  // no file
  const std::string settings = "{\"b\": 1, \"a\": \"\xC3\xA9\"}\n";
  data_file_put("settings.json", settings);
  EXPECT_EQ(call("settings_read").value(), settings);
  data_file_put("settings.json", "\xEF\xBB\xBF" + settings);
  EXPECT_EQ(call("settings_read").value(), settings);
  data_file_put("settings.json", "{\"a\":");
  EXPECT_EQ(call("settings_read").value(), "{}");
  EXPECT_EQ(data_file("settings.json.bad"), "{\"a\":");
}

// A history point as the page writes it, and the answer's records of one (kind 0 of cell 0)
// after a cell's record.
constexpr double kHistoryNow = 1748779200000;  // 2025-06-01 12:00 UTC
std::string history_line(int left) {
  return "{\"at\":1748779200000,\"id\":\"c:5h\",\"left\":" + std::to_string(left) + "}";
}
json history_now() { return json{{"now", kHistoryNow}}; }
// A rewrite that leaves out every point of history_line (the page's own, written with a clock
// that went back since).
json history_dropped() { return json{{"now", kHistoryNow}, {"times", json::array({kHistoryNow})}}; }
// The append of one point of history_line.
json history_points(int left) {
  return json{{"points", json::array({json{{"at", kHistoryNow}, {"id", "c:5h"}, {"left", left}}})}};
}

TEST_F(FilesCommands, HistoryAppendsReadsAndRewrites) {
  // No file, no folder: an empty history that needs no rewrite, and none to make.
  EXPECT_EQ(call("history_read", history_now()).value(), "c");
  EXPECT_TRUE(call("history_rewrite", history_now()).ok);
  EXPECT_FALSE(fs::exists(data_dir()));
  EXPECT_TRUE(call("history_append", history_points(40)).ok);
  EXPECT_EQ(data_file("history.jsonl"), history_line(40) + "\n");
  EXPECT_TRUE(call("history_append", history_points(41)).ok);
  // A cell, a point at now with 40 left, one with 41 left a step of 0 later, the end.
  EXPECT_EQ(call("history_read", history_now()).value(), "a\"c:5h\"`@@WSKKYEcHa``Iac");
  // A line that is no point among them: the read asks for a rewrite, which drops it after it
  // has kept the file aside.
  const std::string other = history_line(40) + "\nnull\n" + history_line(41) + "\n";
  data_file_put("history.jsonl", other);
  EXPECT_EQ(call("history_read", history_now()).value(), "a\"c:5h\"`@@WSKKYEcHa``Iag");
  EXPECT_TRUE(call("history_rewrite", history_now()).ok);
  EXPECT_EQ(data_file("history.jsonl"), history_line(40) + "\n" + history_line(41) + "\n");
  EXPECT_EQ(data_file("history.jsonl.bad"), other);
  EXPECT_EQ(call("history_read", history_now()).value(), "a\"c:5h\"`@@WSKKYEcHa``Iac");
  // An empty list appends nothing.
  EXPECT_TRUE(call("history_append", json{{"points", json::array()}}).ok);
  EXPECT_EQ(data_file("history.jsonl"), history_line(40) + "\n" + history_line(41) + "\n");
  expect_only({"history.jsonl", "history.jsonl.bad"});
}

// The points go to the file as the page's own JSON writer wrote them, one line each and all of
// them in one write; a list with anything that is no point the reader keeps writes nothing.
TEST_F(FilesCommands, HistoryAppendWritesThePointsAsTheReaderTakesThem) {
  const json points = json::array({
      json{{"at", kHistoryNow}, {"id", "c:5h"}, {"left", 40}},
      json{{"at", kHistoryNow + 0.5}, {"id", "a:G\xC3\xA9\"x\n"}, {"left", 50.25}},
      json{{"at", 1.5e-7}, {"id", "c:5h"}, {"left", -0.0}},
  });
  ASSERT_TRUE(call("history_append", json{{"points", points}}).ok);
  const std::string lines =
      history_line(40) + "\n" +
      "{\"at\":1748779200000.5,\"id\":\"a:G\xC3\xA9\\\"x\\n\",\"left\":50.25}\n"
      "{\"at\":1.5e-7,\"id\":\"c:5h\",\"left\":0}\n";
  EXPECT_EQ(data_file("history.jsonl"), lines);
  const json bad[] = {
      json::object(),
      json::array({1}),
      json::array({json{{"id", "c:5h"}, {"left", 40}}}),
      json::array({json{{"at", "1"}, {"id", "c:5h"}, {"left", 40}}}),
      // No clock gives a time past what a date holds.
      json::array({json{{"at", 1e21}, {"id", "c:5h"}, {"left", 40}}}),
      json::array({json{{"at", kHistoryNow}, {"id", 5}, {"left", 40}}}),
      json::array({json{{"at", kHistoryNow}, {"id", "c:5h"}, {"left", 100.5}}}),
      json::array({json{{"at", kHistoryNow}, {"id", "c:5h"}, {"left", -1}}}),
      json::array({json{{"at", kHistoryNow}, {"id", "c:5h"}, {"left", 5}},
                   json{{"at", kHistoryNow}, {"id", std::string(5000, 'x')}, {"left", 5}}}),
  };
  for (const json& p : bad) {
    EXPECT_FALSE(call("history_append", json{{"points", p}}).ok) << p;
    EXPECT_EQ(data_file("history.jsonl"), lines) << p;
  }
}

TEST_F(FilesCommands, HistoryReadTakesThePagesClock) {
  data_file_put("history.jsonl", history_line(40) + "\n");
  // Ninety days and a minute later, with no point newer than it, the point is kept: the clock
  // may be what is ahead.
  EXPECT_EQ(call("history_read", json{{"now", kHistoryNow + 90 * 86400000.0 + 60000}}).value(),
            "a\"c:5h\"`@@WSKKYEcHac");
  // A point newer by more than 90 days expires it: skipped at the head, and as it takes more
  // of the file than the point kept, the file is written again.
  data_file_put("history.jsonl",
                history_line(40) + "\n{\"at\":1756555260000,\"id\":\"c:w\",\"left\":1}\n");
  EXPECT_EQ(call("history_read", json{{"now", 1756555260000.0}}).value(), "a\"c:w\"`@FXH[ZGFcag");
  data_file_put("history.jsonl", history_line(40) + "\n");
  // Six minutes before it, the point is too far ahead: held aside (cell 0, "b"), and kept.
  EXPECT_EQ(call("history_read", json{{"now", kHistoryNow - 360000}}).value(),
            "a\"c:5h\"b@@WSKKYEcHac");
  for (const json& args : {json::object(), json{{"now", "soon"}}, json{{"now", nullptr}}}) {
    auto answer = call("history_read", args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_NE(answer.text.find("now"), std::string::npos) << answer.text;
  }
  // A time past the largest double is no time either.
  test::Dispatched past = test::dispatch("history_read", std::string("{\"now\":1e400}"));
  ASSERT_TRUE(past.reply->wait());
  EXPECT_FALSE(past.reply->ok());
  EXPECT_NE(past.reply->text().find("now"), std::string::npos) << past.reply->text();
}

// A rewrite as of a clock behind (a start before the time service sets it) keeps the points
// that lie ahead of it, in their place; and one as of the right clock keeps what a clock behind
// wrote after them, and what a clock ahead wrote between real points. It drops only what the
// reader drops whatever the clock.
TEST_F(FilesCommands, ARewriteKeepsThePointsAheadOfTheClockAndThoseOutOfPlace) {
  const std::string ahead =
      "{\"at\":1748779560001,\"id\":\"c:5h\",\"left\":39}\n"
      "{\"at\":1748780400000,\"id\":\"c:w\",\"left\":6}\n";
  data_file_put("history.jsonl",
                "{\"left\": 40, \"id\": \"c:5h\", \"at\": 1748779200000}\n" + ahead);
  for (const double behind : {6 * 3600000.0, 400 * 86400000.0}) {
    ASSERT_TRUE(call("history_rewrite", json{{"now", kHistoryNow - behind}}).ok);
    EXPECT_EQ(data_file("history.jsonl"), history_line(40) + "\n" + ahead) << behind;
  }
  // Each file's last line in another layout, which takes a rewrite.
  const std::string spell = "{\"at\":1748757600000,\"id\":\"c:5h\",\"left\":30}\n";
  data_file_put("history.jsonl", history_line(40) + "\n" + ahead +
                                     "{\"at\": 1748757600000, \"id\": \"c:5h\", \"left\": 30}\n");
  ASSERT_TRUE(call("history_rewrite", json{{"now", 1748780400000.0}}).ok);
  EXPECT_EQ(data_file("history.jsonl"), history_line(40) + "\n" + ahead + spell);
  // Two hours ahead, between points ten minutes apart.
  const std::string spell_ahead = "{\"at\":1748786400000,\"id\":\"c:5h\",\"left\":20}\n";
  data_file_put("history.jsonl", history_line(40) + "\n" + spell_ahead +
                                     "{\"at\": 1748779800000, \"id\": \"c:5h\", \"left\": 38}\n");
  ASSERT_TRUE(call("history_rewrite", json{{"now", kHistoryNow + 3 * 3600000.0}}).ok);
  EXPECT_EQ(data_file("history.jsonl"), history_line(40) + "\n" + spell_ahead +
                                            "{\"at\":1748779800000,\"id\":\"c:5h\",\"left\":38}\n");
  expect_only({"history.jsonl"});
}

// A history file that holds text but not one point (a link at its name to a file of the
// user's) is kept aside before the rewrite writes over it, and the panel is told where; blank
// lines, and points all too old, are nothing to keep. Where the copy cannot be made, the file
// is not written over.
TEST_F(FilesCommands, AHistoryOfTextButNoPointIsKeptAsideBeforeItIsWrittenOver) {
  const std::string text = "buy milk\n\n{\"call\": \"Anna\"}\n";
  const auto notes = history_linked_to_notes(text);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(call("history_read", history_now()).value(), "g");
  ASSERT_TRUE(call("history_rewrite", history_now()).ok);
  const auto bad = data_dir() / "history.jsonl.bad";
  EXPECT_EQ(data_file("history.jsonl.bad"), text);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data_dir() / "history.jsonl")));
  EXPECT_EQ(file_read(notes), "");
  EXPECT_EQ(call("set_aside_take").value(), json::array({json{{"file", "history.jsonl"},
                                                              {"path", bad.string()},
                                                              {"saved", true},
                                                              {"why", "foreign"}}}));
  fs::remove(data_dir() / "history.jsonl");
  fs::remove(bad);

  // Blank lines are nothing to keep, nor a point too old after the points kept.
  const struct {
    const char* what;
    std::string lines;
    std::string written;
  } nothing[] = {
      {"blank lines", "\n  \n\t\r\n", ""},
      {"a point too old", history_line(40) + "\n{\"at\":1,\"id\":\"c:5h\",\"left\":1}\n",
       history_line(40) + "\n"},
  };
  for (const auto& [what, lines, written] : nothing) {
    data_file_put("history.jsonl", lines);
    ASSERT_TRUE(call("history_rewrite", history_now()).ok) << what;
    EXPECT_EQ(data_file("history.jsonl"), written) << what;
    EXPECT_FALSE(fs::exists(bad)) << what;
  }
  EXPECT_EQ(call("set_aside_take").value(), json::array());

  fs::create_directory(bad);
  data_file_put("history.jsonl", text);
  const test::Answer refused = call("history_rewrite", history_now());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text,
            "history.jsonl holds no point of a usage history and could not be kept as "
            "history.jsonl.bad (Is a directory)");
  EXPECT_EQ(data_file("history.jsonl"), text);
}

// A history whose rewrite is refused for want of a copy of what it holds (a link to a file of
// the user's, a folder at history.jsonl.bad) takes no point: a point appended would make it
// a history to the next rewrite, which would write over the user's lines with no copy. Its
// read fails with the reason, as an unreadable one's does, and tries the copy again: once it
// can be made, the history is read and written again.
TEST_F(FilesCommands, AHistoryThatCannotBeKeptAsideTakesNoPointUntilItCanBe) {
  const std::string text = "buy milk\n{\"call\": \"Anna\"}\n";
  const auto notes = history_linked_to_notes(text);
  ASSERT_FALSE(HasFailure());
  const auto bad = data_dir() / "history.jsonl.bad";
  fs::create_directory(bad);
  const std::string why =
      "history.jsonl holds no point of a usage history and could not be kept as "
      "history.jsonl.bad (Is a directory)";

  EXPECT_EQ(call("history_read", history_now()).value(), "g");
  const test::Answer refused = call("history_rewrite", history_now());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, why);
  const test::Answer appended = call("history_append", history_points(40));
  EXPECT_FALSE(appended.ok);
  EXPECT_EQ(appended.text, why);
  const test::Answer read = call("history_read", history_now());
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.text, why);
  EXPECT_EQ(file_read(notes), text);
  EXPECT_EQ(call("set_aside_take").value(), json::array());

  // The folder gone, the next read keeps the file aside, writes the history again, and reads
  // it; the points go to it from then on.
  fs::remove(bad);
  EXPECT_EQ(call("history_read", history_now()).value(), "c");
  EXPECT_EQ(data_file("history.jsonl.bad"), text);
  EXPECT_EQ(call("set_aside_take").value(), json::array({json{{"file", "history.jsonl"},
                                                              {"path", bad.string()},
                                                              {"saved", true},
                                                              {"why", "foreign"}}}));
  ASSERT_TRUE(call("history_append", history_points(40)).ok);
  EXPECT_EQ(data_file("history.jsonl"), history_line(40) + "\n");
  EXPECT_EQ(call("history_read", history_now()).value(), "a\"c:5h\"`@@WSKKYEcHac");
}

// A linked history whose user's file holds a line that reads as a point among lines of other
// text: the rewrite keeps the file aside before it writes over it, and the panel is told; where
// the copy cannot be made, the user's file stays as it is and takes no point.
TEST_F(FilesCommands, AHistoryWithOtherTextBesideAPointIsKeptAsideBeforeItIsWrittenOver) {
  const std::string text = "buy milk\n" + history_line(40) + "\ncall the bank\n";
  const auto notes = history_linked_to_notes(text);
  ASSERT_FALSE(HasFailure());
  const auto bad = data_dir() / "history.jsonl.bad";
  fs::create_directory(bad);
  const test::Answer refused = call("history_rewrite", history_now());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text,
            "history.jsonl holds lines that are no point of a usage history and could not be "
            "kept as history.jsonl.bad (Is a directory)");
  EXPECT_FALSE(call("history_append", history_points(41)).ok);
  EXPECT_EQ(file_read(notes), text);

  fs::remove(bad);
  ASSERT_TRUE(call("history_rewrite", history_now()).ok);
  EXPECT_EQ(data_file("history.jsonl.bad"), text);
  EXPECT_EQ(file_read(notes), history_line(40) + "\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data_dir() / "history.jsonl")));
  EXPECT_EQ(call("set_aside_take").value(), json::array({json{{"file", "history.jsonl"},
                                                              {"path", bad.string()},
                                                              {"saved", true},
                                                              {"why", "entries"}}}));
  const auto log = file_read(home_.path() / "state/Tallymere/Logs/poll.log").value_or("");
  EXPECT_NE(log.find("history.jsonl held lines that were no point of a usage history; kept as "
                     "history.jsonl.bad"),
            std::string::npos)
      << log;
}

// A history with a line of other text whose earlier copies take every name a copy may take: the
// page's commands go on as for any history (no failure for the page to report), the line stays
// in its place, the points are read and appended, the expired point goes with the rewrite and
// the page's own point that history_drop names with the drop, and the panel is told once, with
// the first copy's path.
TEST_F(FilesCommands, AHistoryWhoseCopiesTakeEveryNameGoesOnAndIsToldOnce) {
  call("set_aside_take");  // whatever an earlier test left
  fs::create_directories(data_dir());
  std::vector<std::string> copies = {"history.jsonl.bad"};
  for (int k = 2; k <= 9; ++k) copies.push_back("history.jsonl." + std::to_string(k) + ".bad");
  for (const auto& name : copies) data_file_put(name, "copy " + name + "\n");
  std::string expired;
  history_point_write(expired, kHistoryNow - 91 * 86400000.0, "c:5h", 20);
  const std::string text = history_line(40) + "\ncall the bank\n";
  data_file_put("history.jsonl", expired + "\n" + text);

  EXPECT_EQ(call("history_read", history_now()).value(), "a\"c:5h\"`@@WSKKYEcHag");
  EXPECT_TRUE(call("history_rewrite", history_now()).ok);
  EXPECT_EQ(data_file("history.jsonl"), text);
  EXPECT_TRUE(call("history_append", history_points(41)).ok);
  EXPECT_EQ(data_file("history.jsonl"), text + history_line(41) + "\n");
  EXPECT_EQ(call("history_read", history_now()).value(), "a\"c:5h\"`@@WSKKYEcHa``Iag");
  const auto first = (data_dir() / "history.jsonl.bad").string();
  EXPECT_EQ(call("set_aside_take").value(),
            json::array({json{
                {"file", "history.jsonl"}, {"path", first}, {"saved", true}, {"why", "full"}}}));
  // A point of the page's own, written with a clock that went back since: dropped.
  const double ahead = kHistoryNow + 7200000;
  EXPECT_TRUE(call("history_append",
                   json{{"points", json::array({json{{"at", ahead}, {"id", "c:w"}, {"left", 9}}})}})
                  .ok);
  EXPECT_TRUE(call("history_drop", json{{"now", kHistoryNow}, {"times", json::array({ahead})}}).ok);
  EXPECT_EQ(data_file("history.jsonl"), text + history_line(41) + "\n");
  const std::string log = file_read(home_.path() / "state/Tallymere/Logs/poll.log").value_or("");
  EXPECT_NE(log.find(" history: dropped 1 points written with a clock that went back since\n"),
            std::string::npos)
      << log;
  // The next start's rewrite: told no more.
  EXPECT_TRUE(call("history_rewrite", history_now()).ok);
  EXPECT_EQ(data_file("history.jsonl"), text + history_line(41) + "\n");
  EXPECT_EQ(call("set_aside_take").value(), json::array());
  for (const auto& name : copies) EXPECT_EQ(data_file(name), "copy " + name + "\n") << name;
}

// Thirty days of points, with the clock 100 days ahead (a firmware clock with a wrong year):
// none expires, the file is not written again. A second start still ahead, after the first
// appended points dated by it, takes those for the newest: the file cannot tell them from a
// return after a break of months, and the points past their 90 days go as any expired points
// go, with no copy and no word to the panel.
TEST_F(FilesCommands, AClockFarAheadExpiresNoHistoryUntilItsOwnPointsAreTheNewest) {
  call("set_aside_take");
  constexpr double kDay = 86400000.0;
  std::string real;
  for (double at = kHistoryNow - 30 * kDay; at <= kHistoryNow; at += 600000) {
    history_point_write(real, at, "c:5h", 50);
    real += '\n';
  }
  ASSERT_GT(real.size(), 150000u);
  data_file_put("history.jsonl", real);
  const json ahead{{"now", kHistoryNow + 100 * kDay}};
  ASSERT_TRUE(call("history_rewrite", ahead).ok);
  EXPECT_EQ(data_file("history.jsonl"), real);
  const test::Answer read = call("history_read", ahead);
  ASSERT_TRUE(read.ok);
  EXPECT_TRUE(read.value().get<std::string>().ends_with("c")) << "no rewrite asked for";

  std::string spell;
  history_point_write(spell, kHistoryNow + 100 * kDay, "c:5h", 50);
  spell += '\n';
  ASSERT_TRUE(
      call("history_append",
           json{{"points", json::array({json{
                               {"at", kHistoryNow + 100 * kDay}, {"id", "c:5h"}, {"left", 50}}})}})
          .ok);
  ASSERT_TRUE(call("history_rewrite", json{{"now", kHistoryNow + 101 * kDay}}).ok);
  EXPECT_EQ(data_file("history.jsonl"), spell);
  EXPECT_EQ(call("set_aside_take").value(), json::array());
  expect_only({"history.jsonl"});
}

// The page's own points written with a clock that went back since are left out of the file at
// its word, by their times, with the file's other rules; a list that is not one of times is
// refused and writes nothing.
TEST_F(FilesCommands, HistoryDropLeavesOutThePointsAtTheTimesItIsGiven) {
  std::string other, own;
  history_point_write(other, kHistoryNow - 60000, "c:5h", 30);
  other += '\n';
  history_point_write(own, kHistoryNow + 7200000, "c:5h", 31);
  own += '\n';
  history_point_write(own, kHistoryNow + 7200000, "c:w", 32);
  own += '\n';
  const std::string file =
      other + own + history_line(40) + "\n{\"at\":1,\"id\":\"c:5h\",\"left\":1}\n";
  data_file_put("history.jsonl", file);
  for (const json& times : {json(kHistoryNow), json::array({"1"}), json::array({nullptr})}) {
    const test::Answer refused = call("history_drop", json{{"now", kHistoryNow}, {"times", times}});
    EXPECT_FALSE(refused.ok) << times;
    EXPECT_EQ(data_file("history.jsonl"), file) << times;
  }
  const auto poll_log = [&] {
    return file_read(home_.path() / "state/Tallymere/Logs/poll.log").value_or("");
  };
  EXPECT_EQ(poll_log().find("history: dropped"), std::string::npos) << poll_log();
  ASSERT_TRUE(call("history_drop",
                   json{{"now", kHistoryNow}, {"times", json::array({kHistoryNow + 7200000, 5})}})
                  .ok);
  EXPECT_EQ(data_file("history.jsonl"), other + history_line(40) + "\n");
  // One line says how many: both cells' points at that time, none at the other.
  const std::string log = poll_log();
  EXPECT_NE(log.find(" history: dropped 2 points written with a clock that went back since\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("history: dropped"), log.rfind("history: dropped")) << log;
}

// The page asks which points the reader keeps as a spell's over a stretch (of an earlier run's
// points, held aside for lying ahead of its clock, that the clock has reached, and of its own
// run's), after the points its own run appended since, and whether the file ends inside a step
// back: those of a short stretch ahead that the run's points then follow are listed, with their
// cells; those of a long one are not. Nothing of the file changes.
TEST_F(FilesCommands, HistoryJudgeListsThePointsTheReaderHidesAndWhetherItsVerdictIsOpen) {
  constexpr double kMinute = 60000;
  const auto snapshot = [](std::string& file, double at) {
    for (const char* id : {"c:5h", "c:w"}) {
      history_point_write(file, at, id, 50);
      file += '\n';
    }
  };
  const auto append = [&](double from, double to) {
    json points = json::array();
    for (double at = from; at <= to; at += kMinute) {
      for (const char* id : {"c:5h", "c:w"})
        points.push_back({{"at", at}, {"id", id}, {"left", 50}});
    }
    ASSERT_TRUE(call("history_append", json{{"points", points}}).ok);
  };
  const auto judge = [](double now, double from, double to) {
    return call("history_judge", json{{"now", now}, {"from", from}, {"to", to}});
  };
  const auto verdict = [](json hidden, bool open) {
    return json{{"hidden", std::move(hidden)}, {"open", open}};
  };
  EXPECT_EQ(judge(kHistoryNow, 0, kHistoryNow).value(), verdict(json::array(), false));

  // Ten snapshots of an earlier run 2 h ahead, after a day of points; this run starts ten
  // minutes later with the clock right and holds them aside.
  std::string file;
  for (double at = kHistoryNow - 86400000; at < kHistoryNow; at += 5 * kMinute) snapshot(file, at);
  const double spell = kHistoryNow + 120 * kMinute;
  for (int k = 0; k < 10; ++k) snapshot(file, spell + k * kMinute);
  data_file_put("history.jsonl", file);
  append(kHistoryNow + 10 * kMinute, spell + 5 * kMinute);
  const double reached = spell + 5 * kMinute;
  json hidden = json::array();
  for (int k = 0; k <= 5; ++k) {
    for (const char* id : {"c:5h", "c:w"}) hidden.push_back(json::array({id, spell + k * kMinute}));
  }
  const auto before = data_file("history.jsonl");
  EXPECT_EQ(judge(reached, kHistoryNow + 15 * kMinute, reached).value(), verdict(hidden, false));
  // Only within the times asked about.
  EXPECT_EQ(judge(reached, spell + 4 * kMinute, reached).value(),
            verdict(json::array({json::array({"c:5h", spell + 5 * kMinute}),
                                 json::array({"c:w", spell + 5 * kMinute})}),
                    false));
  EXPECT_EQ(data_file("history.jsonl"), before);

  // Three hours of an earlier run 2 h ahead, then this run an hour after it with the clock
  // right: both sides are real, nothing is hidden.
  file.clear();
  for (double at = kHistoryNow - 86400000; at < kHistoryNow; at += 5 * kMinute) snapshot(file, at);
  for (double at = spell; at <= spell + 180 * kMinute; at += kMinute) snapshot(file, at);
  data_file_put("history.jsonl", file);
  append(kHistoryNow + 240 * kMinute, kHistoryNow + 301 * kMinute);
  EXPECT_EQ(
      judge(kHistoryNow + 301 * kMinute, kHistoryNow + 245 * kMinute, kHistoryNow + 301 * kMinute)
          .value(),
      verdict(json::array(), false));

  // Over a stretch with this run's own points: a start 6 h behind writes two snapshots after a
  // 10-minute session of an earlier run, which its clock held aside. Once the clock is set right
  // and reaches the session, this run's two are the spell: open until the clock's next
  // snapshot is past the session, then settled.
  file.clear();
  for (double at = kHistoryNow - 600 * kMinute; at < kHistoryNow - 540 * kMinute; at += kMinute)
    snapshot(file, at);
  for (double at = kHistoryNow; at < kHistoryNow + 10 * kMinute; at += kMinute) snapshot(file, at);
  data_file_put("history.jsonl", file);
  const double behind = kHistoryNow - 358 * kMinute;
  append(behind, behind + kMinute);
  const double set = kHistoryNow + 12 * kMinute;
  json own = json::array();
  for (double at : {behind, behind + kMinute}) {
    for (const char* id : {"c:5h", "c:w"}) own.push_back(json::array({id, at}));
  }
  EXPECT_EQ(judge(set, behind - 1, set).value(), verdict(own, true));
  append(set, set);
  EXPECT_EQ(judge(set, behind - 1, set).value(), verdict(own, false));

  // An earlier run's 31 snapshots a minute apart from 6 minutes ahead, after points a minute
  // apart; this run follows with the clock right, a minute a snapshot. While the reached part
  // of the spell is no longer than this run's side, the spell is hidden and the verdict open;
  // once both sides are longer than a spell, nothing is. (This run's first point lies within
  // five minutes of the spell's first: no step back yet.)
  file.clear();
  for (double at = kHistoryNow - 60 * kMinute; at <= kHistoryNow; at += kMinute) snapshot(file, at);
  for (int k = 6; k <= 36; ++k) snapshot(file, kHistoryNow + k * kMinute);
  data_file_put("history.jsonl", file);
  for (int k = 1; k <= 17; ++k) {
    const double at = kHistoryNow + k * kMinute;
    append(at, at);
    const json answer = judge(at, kHistoryNow, at + 5 * kMinute).value();
    json spell_part = json::array();
    const bool spell_hidden = k >= 2 && k <= 16;
    for (int j = 6; spell_hidden && j <= k + 5; ++j) {
      for (const char* id : {"c:5h", "c:w"})
        spell_part.push_back(json::array({id, kHistoryNow + j * kMinute}));
    }
    EXPECT_EQ(answer, verdict(spell_part, spell_hidden)) << "after " << k << " minutes";
  }

  for (const json& args :
       {json{{"now", kHistoryNow}, {"from", 0}}, json{{"now", "soon"}, {"from", 0}, {"to", 1}}}) {
    EXPECT_FALSE(call("history_judge", args).ok) << args;
  }
}

// history_read as a host sees it that takes the text's source and reads it only later.
std::shared_ptr<platform::TextSource> history_source_taken() {
  auto taken = std::make_shared<std::promise<std::shared_ptr<platform::TextSource>>>();
  platform::CommandCall c;
  c.command = "history_read";
  c.args_json = history_now().dump();
  c.respond = [taken](bool, std::string text) {
    ADD_FAILURE() << "answered without the text path: " << text;
  };
  c.respond_text = [taken](std::shared_ptr<platform::TextSource> source) {
    taken->set_value(std::move(source));
  };
  auto future = taken->get_future();
  EXPECT_TRUE(ipc_dispatch(std::move(c)));
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return nullptr;
  return future.get();
}

TEST_F(FilesCommands, ADamagedByteInTheHistoryKeepsTheOtherLines) {
  data_file_put("history.jsonl", history_line(1) +
                                     "\n{\"at\":1748779200000,\"id\":\"c:\xFF\",\"left\":2}\n" +
                                     history_line(3) + "\n");
  // The bad byte is U+FFFD in its line's id, as it was when the page read the file's text: the
  // line's point is kept in a cell of its own, and the file is written again without the byte.
  const std::string want = "a\"c:5h\"`@@WSKKYEcaa\"c:\\ufffd\"d`b``cg";
  EXPECT_EQ(call("history_read", history_now()).text, want);
  auto answer = call("history_read", history_now(), /*text_path=*/false);
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.value(), want);
}

TEST_F(FilesCommands, TheHistoryGoesToThePageAsPlainText) {
  std::string text;
  while (text.size() < 2000000) text += history_line(5) + "\n";
  data_file_put("history.jsonl", text);
  auto answer = call("history_read", history_now());
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.plain);
  // A cell, then a point of it at each line, all with 5 left: a tenth of the file and less.
  const std::size_t points = text.size() / (history_line(5).size() + 1);
  EXPECT_EQ(
      answer.text, "a\"c:5h\"`@@WSKKYEce" + [&] {
        std::string rest;
        for (std::size_t k = 1; k < points; ++k) rest += "``e";
        return rest;
      }() + "c");
  // A host without the plain-text path gets the same text as a JSON string.
  auto as_json = call("history_read", history_now(), /*text_path=*/false);
  EXPECT_TRUE(as_json.ok);
  EXPECT_FALSE(as_json.plain);
  EXPECT_EQ(json::parse(as_json.text), answer.text);
}

TEST_F(FilesCommands, TheHistoryIsReadAsItWasWhenTheReadWasAsked) {
  data_file_put("history.jsonl", history_line(1) + "\n" + history_line(2) + "\n");
  const std::string two = "a\"c:5h\"`@@WSKKYEca``bc";
  // Read after an append: the appended line is not part of this read.
  auto source = history_source_taken();
  ASSERT_TRUE(source);
  EXPECT_TRUE(call("history_append", history_points(3)).ok);
  EXPECT_EQ(platform::text_source_drain(*source), two);
  // Read after a rewrite that empties the file: the file as it was opened.
  source = history_source_taken();
  ASSERT_TRUE(source);
  EXPECT_TRUE(call("history_drop", history_dropped()).ok);
  EXPECT_EQ(platform::text_source_drain(*source), "a\"c:5h\"`@@WSKKYEca``b``cc");
  EXPECT_EQ(call("history_read", history_now()).text, "c");
}

TEST_F(FilesCommands, AHistoryThatIsNoRegularFileReadsAsNoneAndTakesNoLine) {
  fs::create_directories(data_dir());
  ASSERT_EQ(::mkfifo((data_dir() / "history.jsonl").c_str(), 0600), 0);
  // Opening a pipe without a writer would wait forever unless it is opened without blocking.
  EXPECT_EQ(call("history_read", history_now()).value(), "c");
  // Nor does an append wait for a reader of the pipe, or write into one that has a reader.
  auto answer = call("history_append", history_points(1));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "No such device or address");
  const int reader = ::open((data_dir() / "history.jsonl").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  answer = call("history_append", history_points(1));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "not a regular file");
  // Nor does a rewrite open it.
  answer = call("history_rewrite", history_now());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "history.jsonl could not be read (not a regular file)");
  char buffer[16];
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
  ::close(reader);
}

// A history file that is slow to reach (its writers' turn held here, as a slow disk holds a
// write) holds none of the callers of the history's commands, which still run in their order.
TEST_F(FilesCommands, TheHistorysCommandsNeverHoldTheirCallerAndKeepTheirOrder) {
  data_file_put("history.jsonl", history_line(1) + "\n");
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "history.jsonl");
  auto dispatched = std::async(std::launch::async, [this] {
    return std::vector<test::Dispatched>{
        test::dispatch("history_drop", history_dropped()),
        test::dispatch("history_append", history_points(3)),
        test::dispatch("history_append", history_points(4)),
        test::dispatch("history_rewrite", history_now()),
        test::dispatch("history_append", history_points(6)),
        test::dispatch("history_read", history_now()),
    };
  });
  EXPECT_EQ(dispatched.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "a caller waited for the file";
  EXPECT_EQ(data_file("history.jsonl"), history_line(1) + "\n");
  turn.reset();
  for (auto& d : dispatched.get()) {
    ASSERT_TRUE(d.reply->wait());
    EXPECT_TRUE(d.reply->ok()) << d.reply->text();
  }
  EXPECT_EQ(data_file("history.jsonl"),
            history_line(3) + "\n" + history_line(4) + "\n" + history_line(6) + "\n");
}

// A settings file that is slow to reach (its writers' turn held here, as a slow disk holds a
// write) holds neither the main thread nor the callers of the settings' commands; the saves
// land in the order they were made, and a read between them sees the saves before it.
TEST_F(FilesCommands, TheSettingsCommandsNeverHoldTheirCallerAndKeepTheirOrder) {
  data_file_put("settings.json", R"({"old":1})");
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "settings.json");
  auto dispatched = std::async(std::launch::async, [] {
    const auto kiro = [](const char* visibility) {
      return json{{"id", "kiro"}, {"visibility", visibility}};
    };
    return std::vector<test::Dispatched>{
        test::dispatch("settings_write", json{{"text", R"({"a":1})"}}),
        test::dispatch("provider_visibility_set", kiro("hide")),
        test::dispatch("settings_read"),
        test::dispatch("settings_write", json{{"text", R"({"b":2})"}}),
        test::dispatch("provider_visibility_set", kiro("show")),
    };
  });
  EXPECT_EQ(dispatched.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "a caller waited for the file";
  EXPECT_TRUE(test::main_thread_free(*shell_)) << "the main thread waited for the file";
  EXPECT_EQ(data_file("settings.json"), R"({"old":1})");
  turn.reset();
  std::vector<std::string> answers;
  for (auto& d : dispatched.get()) {
    ASSERT_TRUE(d.reply->wait());
    EXPECT_TRUE(d.reply->ok()) << d.reply->text();
    EXPECT_EQ(d.reply->count(), 1);
    answers.push_back(d.reply->text());
  }
  EXPECT_EQ(answers,
            (std::vector<std::string>{"null", R"({"kiro":"hide"})",
                                      json(R"({"a":1,"providers":{"kiro":"hide"}})").dump(), "null",
                                      R"({"kiro":"show"})"}));
  EXPECT_EQ(data_file("settings.json"), R"({"b":2,"providers":{"kiro":"show"}})");
  passes_settle();
}

// The settings and the history take turns apart: a history that is slow to reach holds no
// save of the settings, nor their refusal.
TEST_F(FilesCommands, ASlowHistoryHoldsNoSettingsCommand) {
  data_file_put("history.jsonl", history_line(1) + "\n");
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "history.jsonl");
  test::Dispatched cut = test::dispatch("history_drop", history_dropped());
  test::Dispatched append = test::dispatch("history_append", history_points(2));
  EXPECT_TRUE(call("settings_write", json{{"text", R"({"a":1})"}}).ok);
  EXPECT_TRUE(call("settings_write", json{{"text", "{"}}).text.starts_with("parse error at "));
  EXPECT_EQ(call("settings_read").value(), R"({"a":1})");
  EXPECT_EQ(cut.reply->count(), 0);
  EXPECT_EQ(append.reply->count(), 0);
  turn.reset();
  for (auto* d : {&cut, &append}) {
    ASSERT_TRUE(d->reply->wait());
    EXPECT_TRUE(d->reply->ok()) << d->reply->text();
  }
  EXPECT_EQ(data_file("history.jsonl"), history_line(2) + "\n");
}

TEST_F(FilesCommands, FileFailuresAnswerTheSystemsText) {
  // The data folder cannot be made: its parent is a file.
  ASSERT_EQ(file_write_atomic(home_.path() / "data", "x"), "");
  const std::pair<const char*, json> cases[] = {
      {"history_append", history_points(1)},
      {"settings_write", {{"text", "1"}}},
      {"provider_visibility_set", {{"id", "claude"}, {"visibility", "hide"}}},
  };
  for (const auto& [command, args] : cases) {
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.text, "File exists") << command;
  }
  EXPECT_EQ(passes(), 0u);
  EXPECT_FALSE(claude_state().force);
}

TEST_F(FilesCommands, AFileThatIsAFolderFailsWithTheSystemsText) {
  fs::create_directories(data_dir() / "history.jsonl");
  fs::create_directories(data_dir() / "settings.json");
  const std::tuple<const char*, json, const char*> cases[] = {
      {"history_append", history_points(1), "Is a directory"},
      {"history_rewrite", history_now(), "history.jsonl could not be read (not a regular file)"},
  };
  for (const auto& [command, args, error] : cases) {
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.text, error) << command;
  }
  EXPECT_EQ(call("history_read", history_now()).value(), "c");
  expect_only({"history.jsonl", "settings.json"});
}

// Settings that are there but cannot be read are the user's, not defaults: the page's read
// fails with the reason (only a missing file reads as defaults), and the page's save and the
// visibility rewrite leave them alone until a read gets through again.
TEST_F(FilesCommands, SettingsThatCannotBeReadAreNeverWrittenOver) {
  const auto path = data_dir() / "settings.json";
  const struct {
    const char* what;
    std::function<void()> make;
    std::function<bool()> still_there;
    const char* error;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       [&] { return fs::is_fifo(fs::symlink_status(path)); }, "not a regular file"},
      {"a link to itself", [&] { fs::create_symlink("settings.json", path); },
       [&] { return fs::is_symlink(fs::symlink_status(path)); },
       "Too many levels of symbolic links"},
      {"a folder", [&] { fs::create_directory(path); }, [&] { return fs::is_directory(path); },
       "not a regular file"},
  };
  fs::create_directories(data_dir());
  for (const auto& c : cases) {
    c.make();
    auto read = call("settings_read");
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_EQ(read.text, std::string("settings.json could not be read (") + c.error + ")")
        << c.what;
    const std::string kept = std::string("settings.json could not be read (") + c.error +
                             "); it is kept as it is until it can be read again";
    auto write = call("settings_write", json{{"text", "{\"onTop\":true}"}});
    EXPECT_FALSE(write.ok) << c.what;
    EXPECT_EQ(write.text, kept) << c.what;
    auto visibility =
        call("provider_visibility_set", json{{"id", "codex"}, {"visibility", "hide"}});
    EXPECT_FALSE(visibility.ok) << c.what;
    EXPECT_EQ(visibility.text, kept) << c.what;
    EXPECT_TRUE(c.still_there()) << c.what;
    fs::remove(path);
  }
  EXPECT_EQ(passes(), 0u);

  // Once the file reads again, saving goes on.
  data_file_put("settings.json", R"({"old":1})");
  ASSERT_TRUE(call("settings_write", json{{"text", "{\"new\":1}"}}).ok);
  EXPECT_EQ(data_file("settings.json"), "{\"new\":1}");
  expect_only({"settings.json"});
}

// Settings that are not settings and cannot be kept aside are not defaults either: the page's
// read fails with the reason at each read, each of which tries the copy again, until one keeps
// it; the defaults then stand in and the page is told where the old file went.
TEST_F(FilesCommands, SettingsThatCannotBeKeptAsideFailTheReadUntilTheyAre) {
  call("set_aside_take");  // whatever an earlier test left
  const auto bad = data_dir() / "settings.json.bad";
  const std::string broken = "{\"ntfyTopic\":\"limits\",";
  data_file_put("settings.json", broken);
  fs::create_directories(bad);
  for (int read = 0; read < 2; ++read) {
    const test::Answer answer = call("settings_read");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text,
              "settings.json does not parse and could not be kept as settings.json.bad (Is a "
              "directory)");
  }
  EXPECT_EQ(call("set_aside_take").value(), json::array());

  fs::remove(bad);
  const test::Answer answer = call("settings_read");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.value(), "{}");
  EXPECT_EQ(data_file("settings.json.bad"), broken);
  EXPECT_EQ(call("set_aside_take").value(), (json::array({json{{"file", "settings.json"},
                                                               {"path", bad.string()},
                                                               {"saved", false},
                                                               {"why", "unread"}}})));
  EXPECT_EQ(data_file("settings.json"), broken);
}

// The panel asks after start-up, after each pass and after each save where a broken file was
// kept aside, whether the defaults took over or the change was saved, and why it was kept.
TEST_F(FilesCommands, SetAsideTakeAnswersTheCopysFullPathOnce) {
  const std::string bad = (data_dir() / "settings.json.bad").string();
  const json none = json::array();
  auto told = [&](bool saved) {
    return json::array(
        {{{"file", "settings.json"}, {"path", bad}, {"saved", saved}, {"why", "unread"}}});
  };
  call("set_aside_take");  // whatever an earlier test left
  EXPECT_EQ(call("set_aside_take").value(), none);
  data_file_put("settings.json", "{\"onTop\":");
  EXPECT_EQ(call("settings_read").value(), "{}");
  EXPECT_EQ(call("set_aside_take").value(), told(false));
  EXPECT_EQ(call("set_aside_take").value(), none);
  EXPECT_EQ(call("settings_read").value(), "{}");  // the same file: no new copy
  EXPECT_EQ(call("set_aside_take").value(), none);

  // Saves that keep the file aside say so, and the change went in.
  const std::pair<const char*, json> saves[] = {
      {"settings_write", {{"text", "{\"onTop\":false}"}}},
      {"provider_visibility_set", {{"id", "kiro"}, {"visibility", "show"}}},
  };
  for (const auto& [command, args] : saves) {
    data_file_put("settings.json", "[\"not settings\"]");
    ASSERT_TRUE(call(command, args).ok) << command;
    EXPECT_EQ(data_file("settings.json.bad"), "[\"not settings\"]");
    EXPECT_EQ(call("set_aside_take").value(), told(true)) << command;
    EXPECT_EQ(call("set_aside_take").value(), none);
  }

  // An accounts file that read but held an entry its reader does not keep, kept by the write
  // that replaced it, is told by that reason.
  data_file_put("accounts.json", R"({"list":[{"id":"claude-02","tool":"claude"}]})");
  ASSERT_EQ(accounts_write(data_dir(), {}), "");
  EXPECT_EQ(call("set_aside_take").value(),
            json::array({{{"file", "accounts.json"},
                          {"path", (data_dir() / "accounts.json.bad").string()},
                          {"saved", true},
                          {"why", "entries"}}}));
}

TEST_F(FilesCommands, SettingsWriteGoesThroughALinkToItsTarget) {
  fs::create_directories(data_dir());
  const auto elsewhere = home_.path() / "dotfiles";
  fs::create_directories(elsewhere);
  ASSERT_EQ(file_write_atomic(elsewhere / "settings.json", R"({"old":1})"), "");
  fs::create_symlink(elsewhere / "settings.json", data_dir() / "settings.json");
  ASSERT_TRUE(call("settings_write", json{{"text", "{\"new\":1}"}}).ok);
  ASSERT_TRUE(call("provider_visibility_set", json{{"id", "codex"}, {"visibility", "hide"}}).ok);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data_dir() / "settings.json")));
  EXPECT_EQ(file_read(elsewhere / "settings.json"), R"({"new":1,"providers":{"codex":"hide"}})");
  expect_only({"settings.json"});
}

// A link at settings.json into a folder that is away (a home on a network share that
// dropped out, a disk not mounted) is the user's settings, not a missing file: the page's read
// fails with the reason until the folder is back, and nothing is written meanwhile.
TEST_F(FilesCommands, SettingsLinkedIntoAFolderThatIsAwayAreNotDefaults) {
  fs::create_directories(data_dir());
  const auto elsewhere = home_.path() / "share";
  const auto away = home_.path() / "share-away";
  fs::create_directories(elsewhere);
  const std::string user = R"({"lang":"de","welcomed":true})";
  ASSERT_EQ(file_write_atomic(elsewhere / "settings.json", user), "");
  fs::create_symlink(elsewhere / "settings.json", data_dir() / "settings.json");
  EXPECT_EQ(call("settings_read").value(), user);

  fs::rename(elsewhere, away);
  auto read = call("settings_read");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.text, "settings.json could not be read (it is a link to " +
                           (elsewhere / "settings.json").string() + ", which is not there)");
  // The native side reads the same: the file is not missing but out of reach.
  EXPECT_EQ(Settings::read(data_dir()).read_error(),
            "it is a link to " + (elsewhere / "settings.json").string() + ", which is not there");
  EXPECT_FALSE(call("settings_write", json{{"text", "{}"}}).ok);
  EXPECT_FALSE(fs::exists(elsewhere));

  fs::rename(away, elsewhere);
  EXPECT_EQ(call("settings_read").value(), user);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data_dir() / "settings.json")));

  // Where the link leads into a folder that is there, the file is simply not made yet: the
  // defaults stand in and a save makes it where the link leads, through a relative link too.
  fs::remove(elsewhere / "settings.json");
  fs::remove(data_dir() / "settings.json");
  fs::create_symlink(fs::relative(elsewhere, data_dir()) / "settings.json",
                     data_dir() / "settings.json");
  EXPECT_EQ(call("settings_read").value(), "{}");
  ASSERT_TRUE(call("settings_write", json{{"text", user}}).ok);
  EXPECT_EQ(file_read(elsewhere / "settings.json"), user);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data_dir() / "settings.json")));
}

TEST_F(FilesCommands, VisibilityRewritesTheSettingsSortedAndAnswersEveryVisibility) {
  data_file_put("settings.json",
                "\xEF\xBB\xBF{\"z\":1,\"providers\":{\"x\":\"show\",\"codex\":\"auto\"},"
                "\"a\":{\"y\":[{\"d\":1,\"c\":0.1}],\"b\":\"\xC3\xA9\"}}");
  auto answer = call("provider_visibility_set", json{{"id", "codex"}, {"visibility", "hide"}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"codex":"hide","x":"show"})");
  EXPECT_EQ(data_file("settings.json"),
            "{\"a\":{\"b\":\"\xC3\xA9\",\"y\":[{\"c\":0.1,\"d\":1}]},"
            "\"providers\":{\"codex\":\"hide\",\"x\":\"show\"},\"z\":1}");
  expect_only({"settings.json"});
  EXPECT_TRUE(passes_reach(1));
}

TEST_F(FilesCommands, VisibilityOfGrokKeepsTheLegacyFlagAndResetsItsSlot) {
  {
    auto locked = source_slot_lock(kGrok);
    locked.slot.value = json{{"left", 5}};
    locked.slot.fails = 3;
  }
  auto answer = call("provider_visibility_set", json{{"id", "grok"}, {"visibility", "hide"}});
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.value(), json({{"grok", "hide"}}));
  EXPECT_EQ(data_file("settings.json"), R"({"grok":false,"providers":{"grok":"hide"}})");
  {
    auto locked = source_slot_lock(kGrok);
    EXPECT_FALSE(locked.slot.value);
    EXPECT_EQ(locked.slot.fails, 0u);
  }
  EXPECT_TRUE(passes_reach(1));

  // By its id, shown again: the slot is forced to read.
  ASSERT_TRUE(call("provider_visibility_set", json{{"id", "g"}, {"visibility", "auto"}}).ok);
  EXPECT_EQ(data_file("settings.json"), R"({"grok":true,"providers":{"grok":"auto"}})");
  EXPECT_TRUE(source_slot_lock(kGrok).slot.force);
  EXPECT_TRUE(passes_reach(2));
}

TEST_F(FilesCommands, VisibilityForcesClaudeOnlyWhenShownAndLeavesUnscheduledSlots) {
  ASSERT_TRUE(call("provider_visibility_set", json{{"id", "claude"}, {"visibility", "hide"}}).ok);
  EXPECT_FALSE(claude_state().force);
  ASSERT_TRUE(call("provider_visibility_set", json{{"id", "claude"}, {"visibility", "show"}}).ok);
  EXPECT_TRUE(claude_state().force);

  // Codex is read every pass and has no slot schedule: hiding it leaves its slot alone.
  source_slot_lock(kCodex).slot.value = json{{"kept", true}};
  auto answer = call("provider_visibility_set", json{{"id", "x"}, {"visibility", "hide"}});
  EXPECT_EQ(answer.value(), json({{"claude", "show"}, {"codex", "hide"}}));
  EXPECT_TRUE(source_slot_lock(kCodex).slot.value);
  EXPECT_TRUE(passes_reach(1));
}

TEST_F(FilesCommands, VisibilityFailuresLeaveTheFileAsItWas) {
  const std::string before = "{ \"providers\" : {} }";
  data_file_put("settings.json", before);
  const struct {
    const char* id;
    const char* visibility;
    const char* text;
  } cases[] = {
      {"claude", "Hide", "unknown visibility"},
      {"claude", "", "unknown visibility"},
      {"Claude", "hide", "unknown source"},
      {"", "hide", "unknown source"},
  };
  for (const auto& c : cases) {
    auto answer = call("provider_visibility_set", json{{"id", c.id}, {"visibility", c.visibility}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.text) << c.id << " " << c.visibility;
  }
  EXPECT_EQ(data_file("settings.json"), before);
  EXPECT_EQ(passes(), 0u);
}

TEST_F(FilesCommands, VisibilityReplacesSettingsThatAreNotAnObject) {
  for (const std::string before : {"[1,2]", "{\"providers\":[1]}", "{broken"}) {
    data_file_put("settings.json", before);
    ASSERT_TRUE(call("provider_visibility_set", json{{"id", "grok"}, {"visibility", "show"}}).ok);
    EXPECT_EQ(data_file("settings.json"), R"({"grok":true,"providers":{"grok":"show"}})") << before;
  }
  // The unparsable one was kept aside before it was replaced.
  EXPECT_EQ(data_file("settings.json.bad"), "{broken");
}

// Bytes that are not UTF-8 would reach the page as U+FFFD, and a save would write that in
// their place: an ntfy topic "caf\xE9-..." would become another topic. Such a file is not
// settings: the page reads the defaults, and before any write over it, its bytes are kept as
// settings.json.bad.
TEST_F(FilesCommands, SettingsThatAreNotUtf8AreKeptAsideBeforeTheFirstWriteOverThem) {
  const std::string in_value = "{\"ntfyTopic\":\"caf\xE9-limits\"}";
  const std::string in_key = "{\"caf\xE9\":1}";
  const std::string kept_line = " settings.json was not UTF-8; kept as settings.json.bad\n";
  auto kept_lines = [&] {
    const auto log = file_read(home_.path() / "state/Tallymere/Logs/poll.log").value_or("");
    int n = 0;
    for (auto at = log.find(kept_line); at != std::string::npos; at = log.find(kept_line, at + 1)) {
      ++n;
    }
    return n;
  };
  // The page saves back what it read; the visibility command rewrites what it reads.
  const std::function<test::Answer()> writers[] = {
      [] {
        return call("settings_write", json{{"text", call("settings_read").value()}});
      },
      show_kiro,
  };
  int lines = 0;
  for (const std::string& before : {in_value, in_key}) {
    for (const auto& write : writers) {
      SCOPED_TRACE(before);
      fs::remove(data_dir() / "settings.json.bad");
      data_file_put("settings.json", before);
      ASSERT_TRUE(write().ok);
      EXPECT_EQ(data_file("settings.json.bad"), before);
      const auto after = data_file("settings.json").value_or("");
      EXPECT_EQ(after.find("caf"), std::string::npos) << after;
      EXPECT_EQ(kept_lines(), ++lines);
      // The file written is UTF-8: the next write keeps nothing more.
      fs::remove(data_dir() / "settings.json.bad");
      ASSERT_TRUE(write().ok);
      EXPECT_FALSE(fs::exists(data_dir() / "settings.json.bad"));
      EXPECT_EQ(kept_lines(), lines);
    }
  }

  // Kept by the read already: the write neither copies nor logs it again.
  const std::string broken = "{\"a\":\xE9";
  data_file_put("settings.json", broken);
  EXPECT_EQ(call("settings_read").value(), "{}");
  EXPECT_EQ(kept_lines(), ++lines);
  ASSERT_TRUE(call("settings_write", json{{"text", "{}"}}).ok);
  EXPECT_EQ(data_file("settings.json.bad"), broken);
  EXPECT_EQ(kept_lines(), lines);

  // Bytes that cannot be kept are not written over, nor read as the defaults.
  fs::remove(data_dir() / "settings.json.bad");
  fs::create_directories(data_dir() / "settings.json.bad");
  data_file_put("settings.json", in_value);
  const std::function<test::Answer()> refused[] = {
      [] { return call("settings_read"); },
      [] {
        return call("settings_write", json{{"text", "{}"}});
      },
      show_kiro,
  };
  for (const auto& write : refused) {
    const test::Answer answer = write();
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(
        answer.text.starts_with("settings.json holds bytes that are not UTF-8 and could "
                                "not be kept as settings.json.bad ("))
        << answer.text;
    EXPECT_EQ(data_file("settings.json"), in_value);
  }
  EXPECT_EQ(kept_lines(), lines);
}

// Any file that is not settings is written over only once its exact bytes are in
// settings.json.bad, whatever became of the copy the read made: a copy that cannot be made,
// or that would be the file itself, refuses the save and leaves the file as it is.
TEST_F(FilesCommands, SettingsThatAreNotSettingsAreWrittenOverOnlyOnceTheyAreKept) {
  const auto path = data_dir() / "settings.json";
  const auto bad = data_dir() / "settings.json.bad";
  const struct {
    const char* what;
    std::function<void()> after_read;  // what becomes of the copy before the save
    bool saved;
    const char* error;  // why the copy could not be made
  } cases[] = {
      {"a folder in its place", [&] { fs::create_directory(bad); }, false, "Is a directory"},
      // A link that leads to settings.json is replaced as any other.
      {"a link to settings.json", [&] { fs::create_symlink("settings.json", bad); }, true, ""},
      {"deleted", [] {}, true, ""},
      // The copy takes the link's place; nothing is made where it leads.
      {"a link into a missing folder", [&] { fs::create_symlink(home_.path() / "gone/x", bad); },
       true, ""},
      {"holding other bytes, read-only",
       [&] {
         ASSERT_EQ(file_write_atomic(bad, "{\"older\":"), "");
         fs::permissions(bad, fs::perms::owner_read);
       },
       true, ""},
  };
  const struct {
    std::string bytes;
    std::string why;
  } files[] = {
      {"{\"ntfyTopic\":\"limits\",", "does not parse"},
      {"[{\"ntfyTopic\":\"limits\"}]", "is not a JSON object"},
  };
  // The page saves what it holds after its read; the visibility command rewrites the file.
  const std::function<test::Answer()> writers[] = {
      [] {
        return call("settings_write", json{{"text", "{\"onTop\":true}"}});
      },
      show_kiro,
  };
  for (const auto& file : files) {
    for (const auto& c : cases) {
      for (const auto& write : writers) {
        SCOPED_TRACE(file.bytes + ", the copy " + c.what);
        data_file_put("settings.json", file.bytes);
        ASSERT_TRUE(call("settings_read").ok);
        fs::remove_all(bad);
        c.after_read();
        const test::Answer answer = write();
        EXPECT_EQ(answer.ok, c.saved) << answer.text;
        if (c.saved) {
          EXPECT_EQ(data_file("settings.json.bad"), file.bytes);
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bad)));
          EXPECT_FALSE(fs::exists(home_.path() / "gone"));
          EXPECT_NE(data_file("settings.json"), file.bytes);
        } else {
          EXPECT_EQ(answer.text, "settings.json " + file.why +
                                     " and could not be kept as settings.json.bad (" + c.error +
                                     ")");
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
          EXPECT_EQ(data_file("settings.json"), file.bytes);
        }
        fs::remove_all(bad);
      }
    }
  }
  EXPECT_FALSE(fs::exists(bad));
  expect_only({"settings.json"});
}

}  // namespace
}  // namespace tally
