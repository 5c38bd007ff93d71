// Recorded answers shared with the page's group tests (tests/fixtures/answers/<source>/): the
// reading of each answer must hold exactly the live cells the file lists, by id and percent
// left and in that order, because history and alerts on the page key on them. A cell the file
// lists as pending (its reset time has passed) is one the page shows as reset and waiting: the
// reading has no window for it. For the sources the page reads from their cards, the file
// also records the card's reading, which must be what the card writer puts on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cards.h"
#include "core/reading_builder.h"
#include "core/source_table.h"
#include "support/installed_sources.h"
#include "util/files.h"
#include "util/json.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

struct RecordedAnswer {
  std::string name;  // "<source folder>/<file>", for the failure messages
  std::string source_id;
  json doc;
};

// Every recorded answer, in path order. A file that cannot be used is a failure of its own.
std::vector<RecordedAnswer> recorded_answers_load() {
  const fs::path root = fs::path(TALLYMERE_FIXTURES) / "answers";
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  EXPECT_FALSE(ec) << root << ": " << ec.message();
  std::sort(files.begin(), files.end());

  std::vector<RecordedAnswer> out;
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, root).generic_string();
    const std::string folder = file.parent_path().filename().string();
    const SourceSpec* source = source_find(folder);
    if (source == nullptr || source->name != folder) {
      ADD_FAILURE() << name << ": the folder names no source";
      continue;
    }
    auto doc = json_parse(file_read(file).value_or(""));
    if (!doc || !doc->is_object() || !(*doc)["now"].is_number() || !doc->contains("answer") ||
        !(*doc)["cells"].is_array()) {
      ADD_FAILURE() << name << ": not an object with \"now\", \"answer\" and \"cells\"";
      continue;
    }
    out.push_back({name, std::string(source->id), std::move(*doc)});
  }
  EXPECT_FALSE(out.empty()) << "no recorded answers under " << root;
  return out;
}

std::string cell_text(const std::string& id, const json& left) {
  return "{" + id + ", " + json_dump(left) + "}";
}

std::string recorded_cell_text(const json& cell) {
  if (cell.is_object() && cell.contains("left") && cell.value("id", json()).is_string()) {
    return cell_text(cell["id"].get<std::string>(), cell["left"]);
  }
  return json_dump(cell);
}

// The readings come from the program's own installed mappings.
class ReadingAnswers : public testing::Test {
 protected:
  void SetUp() override { sources_.install(); }
  test::SavedSources sources_;
};

TEST_F(ReadingAnswers, EachAnswerGivesTheRecordedCells) {
  for (const RecordedAnswer& a : recorded_answers_load()) {
    const auto reading = reading_build(a.source_id, a.doc["answer"], a.doc["now"].get<double>());
    if (!reading) {
      ADD_FAILURE() << a.name << ": no reading";
      continue;
    }
    json want = json::array();
    for (const json& cell : a.doc["cells"]) {
      if (!(cell.is_object() && cell.contains("pending") && cell["pending"] == true)) {
        want.push_back(cell);
      }
    }
    const auto& got = reading->windows;
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
      const std::string got_text =
          i < got.size() ? cell_text(got[i].id, json(got[i].leftPct)) : "nothing";
      const std::string want_text = i < want.size() ? recorded_cell_text(want[i]) : "nothing";
      if (got_text != want_text) {
        ADD_FAILURE() << a.name << ": cell " << i << " is " << got_text << ", the file says "
                      << want_text;
      }
    }
  }
}

TEST_F(ReadingAnswers, RecordedCardReadingsAreWhatTheCardCarries) {
  for (const RecordedAnswer& a : recorded_answers_load()) {
    if (!a.doc.contains("reading")) continue;
    const auto reading = reading_build(a.source_id, a.doc["answer"], a.doc["now"].get<double>());
    if (!reading) {
      ADD_FAILURE() << a.name << ": no reading";
      continue;
    }
    SourceCard card;
    card.reading = *reading;
    std::string text;
    provider_cards_write(text, {card});
    const auto written = json_parse(text);
    ASSERT_TRUE(written.has_value()) << text;
    const json& on_card = written->at(0).at("reading");
    EXPECT_EQ(on_card, a.doc["reading"]) << a.name << ": the card carries " << json_dump(on_card)
                                         << ", the file records " << json_dump(a.doc["reading"]);
  }
}

}  // namespace
}  // namespace tally
