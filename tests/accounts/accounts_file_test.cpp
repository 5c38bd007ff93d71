/*
 * Tests the reading and writing of accounts.json: how account ids parse, which forms the reader
 * takes, which rule breaks empty the whole list, the compact write with owner-only mode, how a
 * broken, over-cap or partly kept file is kept aside as accounts.json.bad, how an unreadable file
 * is refused, how the panel is told of a copy, and how identity updates change the file. Each test
 * writes raw bytes or a list into a data folder under a temporary HOME, calls the reader or
 * writer, then checks the list, the broken flag, the .bad copy, the notices and the poll log.
 */
#include "accounts/accounts_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/file_aside.h"
#include "support/file_probes.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

class AccountsFile : public testing::Test {
 protected:
  // HOME points into the temporary folder so the poll log under .local/state lands where poll_log
  // reads it, and nothing outside the test is touched.
  void SetUp() override { env_->set("HOME", tmp_.path().string()); }
  fs::path dir() const { return tmp_.path() / "data"; }
  fs::path file() const { return dir() / "accounts.json"; }
  void write_file(const std::string& bytes) {
    fs::create_directories(dir());
    // Binary mode passes the bytes through as given, so the raw leading bytes and the invalid 0xff
    // byte in the cases below reach the reader unchanged.
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  std::string read_file(const fs::path& p) const { return file_read(p).value_or("<none>"); }
  std::string poll_log() const {
    return file_read(tmp_.path() / ".local/state/Tallymere/Logs/poll.log").value_or("");
  }

  test::TempDir tmp_;
  // Must come before scoped_, since members are built in declaration order and scoped_ takes env_
  // for the life of the test.
  std::shared_ptr<MapEnv> env_ = std::make_shared<MapEnv>();
  ScopedEnv scoped_{env_};
};

// The ids written before the numbers went past 4 read as they did, and so do later ones.
TEST(AccountIds, AToolNameADashAndANumberFromTwo) {
  struct Case {
    const char* id;
    std::optional<AccountTool> tool;
    int number;
  };
  // The accepted numbers run from 2 to 999999999; 1 and 0, a leading zero, a sign, a space,
  // trailing text, a non-ASCII digit and anything past nine digits all fail. number is only
  // checked where the parse succeeds.
  const Case cases[] = {
      {"claude-2", AccountTool::claude, 2},
      {"codex-4", AccountTool::codex, 4},
      {"claude-5", AccountTool::claude, 5},
      {"codex-12", AccountTool::codex, 12},
      {"claude-999999999", AccountTool::claude, 999999999},
      {"claude-1000000000", std::nullopt, 0},
      {"claude-99999999999999999999", std::nullopt, 0},
      {"claude-1", std::nullopt, 0},
      {"claude-0", std::nullopt, 0},
      {"claude-02", std::nullopt, 0},
      {"claude-+5", std::nullopt, 0},
      {"claude--5", std::nullopt, 0},
      {"claude- 5", std::nullopt, 0},
      {"claude-5x", std::nullopt, 0},
      {"claude-\xd9\xa5", std::nullopt, 0},  // an Arabic-Indic five
      {"codex-", std::nullopt, 0},
      {"Claude-2", std::nullopt, 0},
      {"codex2", std::nullopt, 0},
      {"claude-2-", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto got = account_id_parse(c.id);
    // ASSERT ends the test on a mismatch, so the dereference of c.tool below only runs when both
    // sides hold a value.
    ASSERT_EQ(got.has_value(), c.tool.has_value()) << c.id;
    if (got) {
      EXPECT_EQ(got->tool, *c.tool) << c.id;
      EXPECT_EQ(got->number, c.number) << c.id;
    }
  }
  // An account's folder is the data folder, then accounts, then the id.
  EXPECT_EQ(account_dir_get("/d", "codex-3"), fs::path("/d/accounts/codex-3"));
}

TEST_F(AccountsFile, ReadFormsAndTheRulesThatEmptyTheWholeList) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Account> want;
    bool broken;
  };
  const Account c2{"claude-2", AccountTool::claude, 5, "a@b.c", "max"};
  const Account x3{"codex-3", AccountTool::codex, 0, std::nullopt, std::nullopt};
  // Two kinds of fault: an entry whose id does not fit its tool, repeats an id, is not an account
  // id or is a tool's fourth account is dropped alone, while a doubled member, a fractional or
  // out-of-range added, an unknown tool word, a wrong type, extra text or bad UTF-8 marks the file
  // broken and empties the whole list.
  const Case cases[] = {
      {"written form",
       R"({"list":[{"id":"claude-2","tool":"claude","added":5,"email":"a@b.c","plan":"max"}]})",
       {c2},
       false},
      {"byte-order marks, white space, other members, any member order",
       "\xEF\xBB\xBF\xEF\xBB\xBF \n{ \"v\": 2, \"list\" : [ {\"plan\":\"max\", \"x\":[1],"
       " \"email\":\"a@b.c\", \"added\":5, \"tool\":\"claude\", \"id\":\"claude-2\"} ] }\n",
       {c2},
       false},
      {"array forms and the object form of tool",
       R"([[["claude-2","claude",5,"a@b.c","max"],["codex-3",{"codex":null}]]])",
       {c2, x3},
       false},
      {"null e-mail and plan, no added",
       R"({"list":[{"id":"codex-3","tool":"codex","email":null,"plan":null}]})",
       {x3},
       false},
      {"no list", R"({"other":1})", {}, false},
      {"tool of the other account kind is dropped alone",
       R"({"list":[{"id":"claude-2","tool":"codex"},{"id":"codex-3","tool":"codex"}]})",
       {x3},
       false},
      {"repeated id keeps the first, foreign id dropped",
       R"({"list":[{"id":"codex-3","tool":"codex"},{"id":"codex-3","tool":"codex","added":9},)"
       R"({"id":"codex-07","tool":"codex"}]})",
       {x3},
       false},
      {"ids past 4, and a tool's fourth account dropped",
       R"({"list":[{"id":"codex-3","tool":"codex"},{"id":"claude-2","tool":"claude","added":5,)"
       R"("email":"a@b.c","plan":"max"},{"id":"claude-7","tool":"claude"},)"
       R"({"id":"claude-7","tool":"claude"},{"id":"claude-10","tool":"claude"},)"
       R"({"id":"claude-3","tool":"claude"},{"id":"codex-5","tool":"codex"}]})",
       {x3,
        c2,
        {"claude-7", AccountTool::claude, 0, std::nullopt, std::nullopt},
        {"claude-10", AccountTool::claude, 0, std::nullopt, std::nullopt},
        {"codex-5", AccountTool::codex, 0, std::nullopt, std::nullopt}},
       false},
      {"list given twice", R"({"list":[],"list":[{"id":"codex-3","tool":"codex"}]})", {}, true},
      {"member twice inside an account",
       R"({"list":[{"id":"codex-3","tool":"codex","id":"codex-2"}]})",
       {},
       true},
      {"added with a fraction",
       R"({"list":[{"id":"claude-2","tool":"claude","added":1.5}]})",
       {},
       true},
      {"added past the 64-bit range",
       R"({"list":[{"id":"claude-2","tool":"claude","added":9223372036854775808}]})",
       {},
       true},
      {"another tool word", R"({"list":[{"id":"claude-2","tool":"Claude"}]})", {}, true},
      {"missing tool", R"({"list":[{"id":"claude-2"}]})", {}, true},
      {"e-mail not text", R"({"list":[{"id":"claude-2","tool":"claude","email":3}]})", {}, true},
      {"account array too long", R"({"list":[["codex-3","codex",0,null,null,1]]})", {}, true},
      {"text after the value", R"({"list":[]} x)", {}, true},
      {"top-level array of two", R"([[],[]])", {}, true},
      {"not UTF-8",
       "{\"list\":[{\"id\":\"codex-3\",\"tool\":\"codex\",\"plan\":\"\xff\"}]}",
       {},
       true},
  };
  // Each case overwrites the same file, so no case depends on the one before.
  for (const auto& c : cases) {
    write_file(c.text);
    AccountsRead got = accounts_file_read(dir());
    EXPECT_EQ(got.list, c.want) << c.name;
    EXPECT_EQ(got.broken, c.broken) << c.name;
  }
  // With no file at all the list is empty and not marked broken: a missing file is not a broken
  // one.
  fs::remove(file());
  EXPECT_TRUE(accounts_read(dir()).empty());
  EXPECT_FALSE(accounts_file_read(dir()).broken);
}

TEST_F(AccountsFile, WritesTheCompactFormIntoANewFolder) {
  // added of 0 and -1 shows it is written whatever its value; the quote in the e-mail checks
  // escaping.
  const std::vector<Account> list = {
      {"codex-2", AccountTool::codex, 0, std::nullopt, std::nullopt},
      {"claude-3", AccountTool::claude, 1700000000000, "a\"b@c.d", std::nullopt},
      {"claude-4", AccountTool::claude, -1, std::nullopt, "pro"},
  };
  // accounts_write answers "" on success and error text otherwise.
  ASSERT_EQ(accounts_write(dir(), list), "");
  // The compact form has no spaces and leaves out e-mail and plan when they have no value.
  EXPECT_EQ(read_file(file()),
            R"({"list":[{"id":"codex-2","tool":"codex","added":0},)"
            R"({"id":"claude-3","tool":"claude","added":1700000000000,"email":"a\"b@c.d"},)"
            R"({"id":"claude-4","tool":"claude","added":-1,"plan":"pro"}]})");
  EXPECT_EQ(accounts_read(dir()), list);
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // Only the owner may read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(accounts_write(dir(), {}), "");
  EXPECT_EQ(read_file(file()), R"({"list":[]})");
  // Exactly one entry in the folder: the write leaves no temporary file or .bad copy behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(AccountsFile, AFileThatBreaksTheRulesIsKeptAsBadBeforeTheWriteReplacesIt) {
  const std::string broken =
      R"({"list":[{"id":"claude-2","tool":"claude","added":1.5},{"id":"codex-2","tool":"codex"}]})";
  write_file(broken);
  const std::vector<Account> list = {{"codex-3", AccountTool::codex, 7, {}, {}}};
  // The old file breaks a rule (the fraction in added), so the write copies it to .bad before
  // replacing it.
  ASSERT_EQ(accounts_write(dir(), list), "");
  EXPECT_EQ(read_file(dir() / "accounts.json.bad"), broken);
  EXPECT_EQ(accounts_read(dir()), list);
  EXPECT_NE(poll_log().find(" accounts.json was not readable; kept as accounts.json.bad\n"),
            std::string::npos);

  // A readable file is replaced without a copy; the earlier copy stays as it was.
  ASSERT_EQ(accounts_write(dir(), {}), "");
  // The second write finds a readable file, so the earlier copy is not overwritten.
  EXPECT_EQ(read_file(dir() / "accounts.json.bad"), broken);
}

// A file that reads but holds more than the reader keeps (a hand-edited id, a member of
// another version) is written back without it, so the write keeps it aside first, logs it and
// has the panel told, as it does a broken file. A file that holds only what is kept, in any
// form the reader takes, is replaced without a copy.
TEST_F(AccountsFile, AFileWhoseEntriesAreNotAllKeptIsKeptAsBadBeforeTheWriteReplacesIt) {
  struct Case {
    const char* name;
    std::string text;
    bool kept_aside;
  };
  const std::string c2 = R"({"id":"claude-2","tool":"claude","added":5})";
  // The first seven cases each hold something the reader drops; the last two hold only what is
  // kept, the last in the array form with the object form of tool.
  const Case cases[] = {
      {"a leading zero", "{\"list\":[" + c2 + R"(,{"id":"claude-02","tool":"claude"}]})", true},
      {"a sign", "{\"list\":[" + c2 + R"(,{"id":"claude-+3","tool":"claude"}]})", true},
      {"another tool's id", "{\"list\":[" + c2 + R"(,{"id":"codex-3","tool":"claude"}]})", true},
      {"an id given twice", "{\"list\":[" + c2 + "," + c2 + "]}", true},
      {"a tool's fourth account",
       "{\"list\":[" + c2 +
           R"(,{"id":"claude-3","tool":"claude"},{"id":"claude-4","tool":"claude"},)"
           R"({"id":"claude-5","tool":"claude"}]})",
       true},
      {"a member of the account passed over",
       R"({"list":[{"id":"claude-2","tool":"claude","added":5,"note":"work"}]})", true},
      {"a member of the file passed over", "{\"v\":2,\"list\":[" + c2 + "]}", true},
      {"the written form", "{\"list\":[" + c2 + "]}", false},
      {"other forms of the same", "\xEF\xBB\xBF [[[\"claude-2\",{\"claude\":null},5,null]]]",
       false},
  };
  const fs::path bad = dir() / "accounts.json.bad";
  const Account added{"codex-2", AccountTool::codex, 9, {}, {}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bad);
    // Clears notices from the case before, so the check below sees only this case's.
    aside_notices_take();
    write_file(c.text);
    // As an add does: the accounts read, one more, written.
    std::vector<Account> list = accounts_read(dir());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], (Account{"claude-2", AccountTool::claude, 5, {}, {}}));
    list.push_back(added);
    ASSERT_EQ(accounts_write(dir(), list), "");
    EXPECT_EQ(accounts_read(dir()), list);
    if (c.kept_aside) {
      EXPECT_EQ(read_file(bad), c.text);
      // Told as a file whose entries were not all kept, not as one that did not read.
      EXPECT_EQ(aside_notices_take(),
                (std::vector<AsideNotice>{{file(), true, AsideReason::entries}}));
    } else {
      EXPECT_FALSE(fs::exists(bad));
      EXPECT_TRUE(aside_notices_take().empty());
    }
  }
  EXPECT_NE(poll_log().find(" accounts.json held entries that are not kept; kept as "
                            "accounts.json.bad\n"),
            std::string::npos);
}

// accounts.json is kept aside by the same rules as settings.json: the copy takes the place of a
// link at accounts.json.bad, one that leads to accounts.json included, and never writes where
// it leads; a file past the cap is never read, lists nothing, and is moved aside whole by the
// first read or write that finds it.
TEST_F(AccountsFile, ABrokenFileIsKeptAsideAsSettingsAreAndAFileNeverReadPastTheCap) {
  const std::string broken = R"({"list":[{"id":"claude-2","tool":"claude","added":1.5}]})";
  const auto notes = tmp_.path() / "notes.txt";
  ASSERT_EQ(file_write_atomic(notes, "my notes"), "");
  const auto bad = dir() / "accounts.json.bad";
  const std::vector<Account> list = {{"codex-3", AccountTool::codex, 7, {}, {}}};
  // One link leads outside the folder; the other, relative, leads back to accounts.json itself. In
  // both the link is replaced by a regular file with the broken bytes and its target keeps its
  // contents.
  for (const fs::path& target : {notes, fs::path("accounts.json")}) {
    SCOPED_TRACE(target);
    write_file(broken);
    fs::remove(bad);
    fs::create_symlink(target, bad);
    ASSERT_EQ(accounts_write(dir(), list), "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bad)));
    EXPECT_EQ(read_file(bad), broken);
    EXPECT_EQ(accounts_read(dir()), list);
    EXPECT_EQ(read_file(notes), "my notes");
  }

  // A valid head, so only the size makes this file unreadable.
  const std::string head = R"({"list":[]})";  // it would read, but for what follows
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "a write" : "a read");
    fs::remove(bad);
    // 64u << 20 is 67108864 bytes, far past the 1 MiB cap; sparse so it costs no disk.
    test::sparse_file_put(file(), head, 64u << 20);
    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    // Bytes read by this thread; a rise under 64u << 10, which is 65536, shows the size is judged
    // without reading the file through.
    const std::uint64_t bytes = test::thread_bytes_read();
    if (write) {
      ASSERT_EQ(accounts_write(dir(), list), "");
      EXPECT_EQ(accounts_read(dir()), list);
    } else {
      const AccountsRead read = accounts_file_read(dir());
      EXPECT_TRUE(read.broken);
      EXPECT_TRUE(read.list.empty());
      // The read itself moved the file aside.
      EXPECT_FALSE(fs::exists(file()));
    }
    EXPECT_LT(test::thread_bytes_read() - bytes, 64u << 10);
    struct stat kept {};
    ASSERT_EQ(::lstat(bad.c_str(), &kept), 0);
    // Same inode as before: the file was renamed to .bad whole, not copied.
    EXPECT_EQ(kept.st_ino, before.st_ino);
  }
  EXPECT_NE(poll_log().find(" accounts.json was larger than 1 MiB; kept as accounts.json.bad\n"),
            std::string::npos);
}

TEST_F(AccountsFile, AFileThatCannotBeReadSaysWhyAndIsNotWrittenOver) {
  fs::create_directories(dir());
  // A FIFO in the file's place; the reader reports it as not a regular file rather than opening
  // it.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  const AccountsRead read = accounts_file_read(dir());
  EXPECT_EQ(read.read_error, "not a regular file");
  EXPECT_FALSE(read.broken);
  EXPECT_TRUE(read.list.empty());
  // The write refuses with the same reason the read gave, leaving the FIFO in place and making no
  // .bad copy.
  EXPECT_EQ(accounts_write(dir(), {}), accounts_unreadable_text("not a regular file"));
  EXPECT_TRUE(fs::is_fifo(file()));
  EXPECT_FALSE(fs::exists(dir() / "accounts.json.bad"));
}

// The panel is told of a copy kept aside once, through the notices settings.json's copies go
// through: by the read that kept it, or by a write that kept it and went through. It is told at
// once, with the event that has it take the notices, whatever comes after.
TEST_F(AccountsFile, ACopyKeptAsideIsToldOnceAndAtOnce) {
  auto sink = std::make_shared<test::RecordingSink>();
  event_sink_set(sink);
  // Clears the sink on every way out of the test, a failed ASSERT included, so later tests do not
  // record into it.
  struct Unset {
    ~Unset() { event_sink_set(nullptr); }
  } unset;
  aside_notices_take();  // whatever an earlier test left
  const std::vector<AsideNotice> none, by_read = {{file(), false}}, by_write = {{file(), true}};
  // How many aside events the sink has been sent.
  const auto told = [&] { return sink->payloads(kAsideEvent).size(); };
  write_file(R"({"list":[{"id":"claude-2","tool":"claude","added":1.5}]})");
  EXPECT_TRUE(accounts_file_read(dir()).broken);
  EXPECT_EQ(told(), 1u);
  EXPECT_EQ(aside_notices_take(), by_read);
  // The same bytes read again are still broken but bring no second event or notice.
  EXPECT_TRUE(accounts_file_read(dir()).broken);  // the same file, kept already
  EXPECT_EQ(told(), 1u);
  EXPECT_EQ(aside_notices_take(), none);

  write_file(R"({"list":[{"id":"codex-2","tool":"codex","added":1.5}]})");
  ASSERT_EQ(accounts_write(dir(), {}), "");
  EXPECT_EQ(told(), 2u);
  EXPECT_EQ(aside_notices_take(), by_write);
  // A readable file is replaced with no copy, so nothing more is told.
  ASSERT_EQ(accounts_write(dir(), {}), "");  // a good file: no copy
  EXPECT_EQ(told(), 2u);
  EXPECT_EQ(aside_notices_take(), none);
  // Each of the two events carries the payload "null".
  EXPECT_EQ(sink->payloads(kAsideEvent), (std::vector<std::string>{"null", "null"}));
}

TEST_F(AccountsFile, IdentityUpdateWritesOnlyAChange) {
  ASSERT_EQ(accounts_write(dir(), {{"codex-2", AccountTool::codex, 1, "a@b.c", "plus"},
                                   {"claude-2", AccountTool::claude, 2, {}, {}}}),
            "");
  // Backdating the file by an hour lets the check below show that none of the next three calls
  // rewrote it, since a rewrite would give it a current time.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(file(), old_time);

  account_identity_update(dir(), "codex-2", "a@b.c", "plus");  // the same
  // No value for either field means keep it, so this is no change either.
  account_identity_update(dir(), "codex-2", std::nullopt, std::nullopt);
  // An id not in the list is not added and nothing is written.
  account_identity_update(dir(), "codex-4", "x@y.z", "pro");  // not listed
  EXPECT_EQ(fs::last_write_time(file()), old_time);

  account_identity_update(dir(), "codex-2", "new@b.c", std::nullopt);  // keeps the plan
  account_identity_update(dir(), "claude-2", std::nullopt, "max");
  EXPECT_EQ(accounts_read(dir()),
            (std::vector<Account>{{"codex-2", AccountTool::codex, 1, "new@b.c", "plus"},
                                  {"claude-2", AccountTool::claude, 2, {}, "max"}}));
}

}  // namespace
}  // namespace tally
