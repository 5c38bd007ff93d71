#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "accounts/accounts_file.h"
#include "core/runtime.h"
#include "platform/secrets.h"
#include "reports/error_report.h"
#include "reports/ingest_server.h"
#include "reports/ntfy.h"
#include "reports/report_sender.h"
#include "run/child_process.h"
#include "run/keystore.h"
#include "run/process_test_support.h"
#include "shell/commands_test_support.h"
#include "shell/dock_window.h"
#include "shell/flags.h"
#include "shell/meter_window.h"
#include "shell/panel_window.h"
#include "shell/tray_icons.h"
#include "support/loopback_server.h"
#include "support/manus_fake.h"
#include "support/memory_secret_store.h"
#include "util/env.h"
#include "util/files.h"

namespace tally {
namespace {

TEST(PanelPositionSaved, EitherPairOfNumbers) {
  struct Case {
    const char* file;
    bool pinned;
  };
  const Case cases[] = {
      {R"({"lx":10,"ly":20})", true},
      {R"({"lx":10,"x":5,"y":6})", true},
      {R"({"x":5,"y":"6"})", false},
      {R"({"x":5.5,"y":-6})", true},
      {R"([1,2])", false},
      {R"({"x":)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panel_position_saved(json_parse(c.file)), c.pinned) << c.file;
  }
  EXPECT_FALSE(panel_position_saved(std::nullopt));  // no file
}

class AppSetup : public test::BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    panel_state_reset();
    tray_state_reset();
    commands_install();
  }
  void TearDown() override {
    EXPECT_TRUE(app_shutdown(std::chrono::seconds(10)));  // the refresh loop ends
    shell_->drain();
    panel_state_reset();
    tray_state_reset();
    BodyTest::TearDown();
  }
  std::string run_setup() {
    return platform::run_on_main([] { return app_setup("1.0.37"); });
  }
};

TEST_F(AppSetup, FirstRunShowsThePanelAndSwitchesStartAtLogInOnOnce) {
  ASSERT_EQ(run_setup(), "");
  shell_->drain();
  EXPECT_TRUE(on_top_flag);
  EXPECT_TRUE(dock_flag);
  EXPECT_TRUE(shell_->window_exists("popover"));
  EXPECT_TRUE(shell_->window_exists("dock"));
  EXPECT_TRUE(shell_->tray_exists("main"));
  EXPECT_EQ(shell_->window_visible("popover"), true);
  // The page's first question after start-up sees the first start's entry.
  EXPECT_EQ(test::call("autostart_get").value(), true);
  EXPECT_EQ(data_file("autostart-set"), "1");
}

// A slow disk (the marker's writers' turn held here, as one holds a write) holds neither the
// main thread nor the panel of the first start: the entry and its marker follow once it lets go.
TEST_F(AppSetup, TheFirstStartsEntryForStartAtLogInWaitsForNothingOnTheMainThread) {
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "autostart-set");
  auto setup = std::async(std::launch::async, [this] { return run_setup(); });
  EXPECT_EQ(setup.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "set-up waited for the disk";
  EXPECT_TRUE(test::main_thread_free(*shell_)) << "the main thread waited for the disk";
  EXPECT_EQ(shell_->window_visible("popover"), true);
  EXPECT_FALSE(data_file("autostart-set"));
  turn.reset();
  EXPECT_EQ(setup.get(), "");
  EXPECT_EQ(test::call("autostart_get").value(), true);
  EXPECT_EQ(data_file("autostart-set"), "1");
}

TEST_F(AppSetup, LaterRunsFollowTheSettingsAndLeaveStartAtLogInAlone) {
  data_file_put("settings.json", R"({"onTop":false,"dock":false})");
  data_file_put("autostart-set", "");
  data_file_put("panel-position.json", R"({"x":100,"y":100})");
  ASSERT_EQ(run_setup(), "");
  shell_->drain();
  EXPECT_FALSE(on_top_flag);
  EXPECT_FALSE(dock_flag);
  EXPECT_TRUE(panel_pinned);
  EXPECT_FALSE(shell_->window_exists("dock"));
  EXPECT_EQ(shell_->window_visible("popover"), false);
  EXPECT_EQ(test::call("autostart_get").value(), false);
  on_top_flag = true;
  dock_flag = true;
}

TEST_F(AppSetup, SettingsThatCannotBeReadStartOnDefaultsAndStayAsTheyAre) {
  std::filesystem::create_directories(data_dir());
  // A FIFO: opening it to read would wait for a writer that never comes.
  ASSERT_EQ(::mkfifo((data_dir() / "settings.json").c_str(), 0600), 0);
  ASSERT_EQ(run_setup(), "");
  shell_->drain();
  EXPECT_TRUE(on_top_flag);
  EXPECT_TRUE(dock_flag);
  struct stat st {};
  ASSERT_EQ(::lstat((data_dir() / "settings.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  auto log = file_read(home_.path() / "state" / "Tallymere" / "Logs" / "poll.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("settings.json could not be read (not a regular file); running on defaults"),
            std::string::npos)
      << *log;
}

TEST_F(AppSetup, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string stale = "history.jsonl." + std::to_string(child) + ".tmp";
  const std::string live = "history.jsonl." + std::to_string(::getppid()) + ".tmp";
  data_file_put(stale, "half a write");
  data_file_put(live, "a write going on");
  ASSERT_EQ(run_setup(), "");
  shell_->drain();
  EXPECT_FALSE(data_file(stale));
  EXPECT_EQ(data_file(live), "a write going on");
}

TEST_F(AppSetup, FailedStartAtLogInIsReportedAndWritesNoMarker) {
  test::IngestServer reports;
  report_endpoint_base_set(reports.base());
  seen_fingerprints_clear();
  {
    std::lock_guard lock(shell_->mutex);
    shell_->autostart_error = "no autostart folder";
  }
  ASSERT_EQ(run_setup(), "");
  ASSERT_TRUE(reports.wait_for(1));
  const json report = json::parse(reports.requests().at(0).body);
  EXPECT_EQ(report["kind"], "autostart");
  EXPECT_EQ(report["message"], "no autostart folder");
  EXPECT_EQ(test::call("autostart_get").value(), false);
  EXPECT_FALSE(data_file("autostart-set"));
  report_endpoint_base_set("");
}

// Quit waits for no task but the files' writes: a task in flight that still runs on its way
// out (one the end cannot cut) does not hold the shell's end, however long the wait for a
// write may be; it goes on to its end while the process lasts.
TEST_F(AppSetup, QuitStopsTheLoopAndTheTasksAndWaitsForNoneOfThemToEnd) {
  quit_waits_set(std::chrono::minutes(2), std::chrono::minutes(4));
  ASSERT_EQ(run_setup(), "");
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> used_shell{false};
  worker_pool().post([&, released] {
    started.set_value();
    released.wait();
    used_shell = platform::shell().window_exists("popover");
  });
  started.get_future().wait();

  auto answer = test::call("quit");
  EXPECT_TRUE(answer.ok);
  const bool ended = shell_->wait_exit(std::chrono::seconds(20));

  // A task posted while quitting is dropped unrun, its captures released at once.
  auto held = std::make_shared<int>(0);
  worker_pool().post([held] { ++*held; });
  EXPECT_EQ(held.use_count(), 1);

  release.set_value();
  quit_waits_set(std::chrono::seconds(30), std::chrono::seconds(60));
  ASSERT_TRUE(ended) << "the end waited for a task that was no write";
  EXPECT_TRUE(test::eventually([&] { return used_shell.load(); }));
  blocking_pool().post([held] { ++*held; });  // the blocking pool stopped after the workers
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(*held, 0);
  {
    std::lock_guard lock(shell_->mutex);
    EXPECT_EQ(shell_->exit_code, 0);
  }
  // The refresh loop ended with the rest: nothing runs any more.
  EXPECT_TRUE(app_shutdown(std::chrono::milliseconds(0)));
  EXPECT_TRUE(test::call("quit").ok) << "a second quit is answered too";
}

// A disk on which every save of a file is slow: before each save, a job of the file's queue
// has the file's turn taken, here, for `hold`, as a slow fsync holds a write.
class SlowDisk {
 public:
  SlowDisk(std::filesystem::path file, std::chrono::milliseconds hold)
      : file_(std::move(file)), hold_(hold) {}
  ~SlowDisk() {
    for (auto& held : held_) held.wait();
  }
  // Queues the hold before the next job of the queue.
  void slow_next(std::string_view queue) {
    ASSERT_TRUE(file_queue_post(queue, [this] {
      std::promise<void> taken;
      auto is_taken = taken.get_future();
      auto held = std::async(std::launch::async, [this, &taken] {
        const FileWriteTurn turn(file_);
        taken.set_value();
        std::this_thread::sleep_for(hold_);
      });
      is_taken.wait();
      std::lock_guard lock(mutex_);
      held_.push_back(std::move(held));
    }));
  }

 private:
  std::filesystem::path file_;
  std::chrono::milliseconds hold_;
  std::mutex mutex_;
  std::vector<std::future<void>> held_;
};

json theme(int n) { return json{{"text", json{{"theme", n}}.dump()}}; }

// Quit on a slow disk: the settings saves queued before it all land, in order, though together
// they take longer than Quit waits for a job that does not end, and each is answered.
TEST_F(AppSetup, QuitLetsTheSettingsSavesQueuedOnASlowDiskLand) {
  ASSERT_EQ(run_setup(), "");
  const std::string_view queue = command_spec_find("settings_write")->queue;
  SlowDisk disk(data_dir() / "settings.json", std::chrono::milliseconds(1200));
  std::vector<test::Dispatched> saves;
  for (int n = 1; n <= 5; ++n) {
    disk.slow_next(queue);
    saves.push_back(test::dispatch("settings_write", theme(n)));
  }
  EXPECT_TRUE(test::call("quit").ok);
  ASSERT_TRUE(shell_->wait_exit(std::chrono::seconds(40)));
  EXPECT_EQ(data_file("settings.json"), R"({"theme":5})");
  for (auto& save : saves) {
    ASSERT_TRUE(save.reply->wait());
    EXPECT_TRUE(save.reply->ok()) << save.reply->text();
  }
}

// Quit and the session's request to end (a log-out) take one path: the saves queued before
// are written, in order, before the shell is asked to end with 0; a command asked for once its
// pool is stopped is refused with its answer.
class AppEnd : public AppSetup {
 protected:
  void saves_then(const std::function<void()>& end) {
    ASSERT_EQ(run_setup(), "");
    auto turn = std::make_unique<FileWriteTurn>(data_dir() / "settings.json");
    std::vector<test::Dispatched> saves;
    for (int n = 1; n <= 3; ++n) saves.push_back(test::dispatch("settings_write", theme(n)));
    end();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(
        test::eventually([] { return blocking_pool().stopped(); }, std::chrono::seconds(30)));
    // A save for the file's queue and a task for the worker pool: each refused, and told.
    for (const auto& [command, args] :
         {std::pair{"settings_write", theme(9)}, std::pair{"refresh", json::object()}}) {
      test::Dispatched late = test::dispatch(command, args);
      ASSERT_TRUE(late.reply->wait()) << command << " after the end began was not answered";
      EXPECT_FALSE(late.reply->ok());
      EXPECT_EQ(late.reply->text(), std::string(command) + " failed: the program is ending");
    }
    {
      std::lock_guard lock(shell_->mutex);
      EXPECT_FALSE(shell_->exit_code) << "the shell was asked to end before the saves";
    }
    turn.reset();
    ASSERT_TRUE(shell_->wait_exit(std::chrono::seconds(30)));
    for (auto& save : saves) {
      ASSERT_TRUE(save.reply->wait());
      EXPECT_TRUE(save.reply->ok()) << save.reply->text();
    }
    EXPECT_EQ(data_file("settings.json"), R"({"theme":3})");
    std::lock_guard lock(shell_->mutex);
    EXPECT_EQ(shell_->exit_code, 0);
  }
};

TEST_F(AppEnd, QuitWritesTheQueuedSavesAndRefusesLaterOnes) {
  saves_then([] { EXPECT_TRUE(test::call("quit").ok); });
}

TEST_F(AppEnd, ALogOutWritesTheQueuedSavesAndRefusesLaterOnes) {
  saves_then([this] {
    std::function<void()> end_request;
    {
      std::lock_guard lock(shell_->mutex);
      end_request = shell_->end_request;
    }
    ASSERT_TRUE(end_request) << "set-up left the session's request to end to the shell";
    shell_->post_to_main(end_request);
  });
}

// The whole writes of a file in a folder as they land: the moves of new files onto its name,
// which each atomic write makes once.
class WritesSeen {
 public:
  WritesSeen(const std::filesystem::path& dir, std::string name)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO);
  }
  ~WritesSeen() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return fd_ >= 0; }
  // The writes seen since the last call.
  int take() {
    int count = 0;
    alignas(inotify_event) char buf[64 * 1024];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        if (event->len > 0 && name_ == event->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_;
  std::string name_;
};

// A slow disk (a save's two flushes take seconds): the saves made while one is under way end in
// one write of the newest, each caller answered with its outcome, and Quit waits for the slow
// write and that one; asked again meanwhile, by the user or by the session, it changes nothing.
// The save under way is held until the end has begun, however long that takes.
// What was on its way when the end began, with a save still being written: a second start of
// the program, a click on a notice, the page's set_dock and strip_set tasks, a click where the
// tray icon was, the page's tray items. The windows and the icon went at the end's start and
// nothing brings one back, by Quit or by the session's request to end; no failure is logged.
TEST_F(AppEnd, NothingComesOnScreenOnceTheEndBegan) {
  for (const bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "quit" : "the session's request to end");
    data_file_put("settings.json", R"({"dock":false})");
    ASSERT_EQ(run_setup(), "");
    shell_->drain();
    ASSERT_TRUE(shell_->window_exists("popover"));
    auto turn = std::make_unique<FileWriteTurn>(data_dir() / "settings.json");
    test::Dispatched save = test::dispatch("settings_write", theme(4));
    if (quit) {
      EXPECT_TRUE(test::call("quit").ok);
    } else {
      std::function<void()> end_request;
      {
        std::lock_guard lock(shell_->mutex);
        end_request = shell_->end_request;
      }
      ASSERT_TRUE(end_request);
      shell_->post_to_main(end_request);
    }
    shell_->drain();
    {
      std::lock_guard lock(shell_->mutex);
      shell_->calls.clear();
    }

    second_instance_handle();
    notification_click_handle();
    dock_set_body(true);
    EXPECT_FALSE(strip_set(true).ok);
    platform::run_on_main([] {
      tray_click_handle(platform::TrayClick{platform::TrayClickKind::left_up, std::nullopt});
      return set_tray_items(json::array({{{"title", "a"}, {"level", 1}}})).ok;
    });
    shell_->drain();
    EXPECT_TRUE(test::eventually([] { return !panel_creating.load(); }));
    {
      std::lock_guard lock(shell_->mutex);
      for (const std::string& call : shell_->calls) {
        for (const char* shows : {"show ", "focus ", "create ", "tray create "}) {
          EXPECT_NE(call.rfind(shows, 0), 0u) << call;
        }
      }
      for (const auto& [label, window] : shell_->windows) EXPECT_FALSE(window.visible) << label;
      EXPECT_TRUE(shell_->trays.empty());
    }
    turn.reset();
    ASSERT_TRUE(shell_->wait_exit(std::chrono::seconds(30)));
    ASSERT_TRUE(save.reply->wait());
    EXPECT_TRUE(save.reply->ok()) << save.reply->text();
    const std::string log = file_read(home_.path() / "state/Tallymere/Logs/poll.log").value_or("");
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_TRUE(error_reports_settled());
    EXPECT_FALSE(data_file("error-reports.json"));

    // The next round starts the program again from scratch.
    app_resume();
    ASSERT_TRUE(platform::run_on_main([] {
      for (auto label : {kPanelLabel, kMeterLabel, kDockLabel})
        platform::shell().window_destroy(label);
      return true;
    }));
    {
      std::lock_guard lock(shell_->mutex);
      shell_->exit_code.reset();
    }
    panel_state_reset();
    tray_state_reset();
  }
}

TEST_F(AppEnd, SavesMadeBehindASlowOneEndInOneWriteOfTheLastAndQuitWaitsForIt) {
  ASSERT_EQ(run_setup(), "");
  std::filesystem::create_directories(data_dir());
  WritesSeen writes(data_dir(), "settings.json");
  ASSERT_TRUE(writes.watching());
  std::function<void()> end_request;
  {
    std::lock_guard lock(shell_->mutex);
    end_request = shell_->end_request;
  }
  ASSERT_TRUE(end_request);
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "settings.json");
  std::vector<test::Dispatched> saves;
  for (int n = 1; n <= 4; ++n) saves.push_back(test::dispatch("settings_write", theme(n)));
  EXPECT_TRUE(test::call("quit").ok);
  EXPECT_TRUE(test::call("quit").ok);
  shell_->post_to_main(end_request);
  ASSERT_TRUE(test::eventually([] { return blocking_pool().stopped(); }, std::chrono::seconds(30)));
  {
    std::lock_guard lock(shell_->mutex);
    EXPECT_FALSE(shell_->exit_code.has_value())
        << "the program ended while the first save was under way";
  }
  turn.reset();
  ASSERT_TRUE(shell_->wait_exit(std::chrono::seconds(60)));
  EXPECT_EQ(data_file("settings.json"), R"({"theme":4})");
  for (auto& save : saves) {
    ASSERT_TRUE(save.reply->wait());
    EXPECT_TRUE(save.reply->ok()) << save.reply->text();
  }
  EXPECT_LE(writes.take(), 2) << "a save that a newer one replaced was written";
  std::lock_guard lock(shell_->mutex);
  EXPECT_EQ(shell_->exit_code, 0);
  EXPECT_EQ(shell_->end_begins, 1);
}

// The whole wait has a bound below a session manager's kill, however the writes move: a long
// run of writes that each end in time is cut there. A second Quit, or the session's request
// to end, neither starts the wait again nor makes it longer.
TEST_F(AppEnd, TheWholeWaitEndsAtItsBoundThoughWritesKeepLanding) {
  quit_waits_set(std::chrono::seconds(30), std::chrono::milliseconds(500));
  ASSERT_EQ(run_setup(), "");
  const std::string_view queue = command_spec_find("settings_write")->queue;
  std::atomic<bool> hurry{false};
  constexpr int kWrites = 2000;  // 40 s of writes unless hurried
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_TRUE(file_queue_post(queue, [&hurry] {
      if (!hurry.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }));
  }
  test::Dispatched last = test::dispatch("settings_write", theme(9));
  std::function<void()> end_request;
  {
    std::lock_guard lock(shell_->mutex);
    end_request = shell_->end_request;
  }
  EXPECT_TRUE(test::call("quit").ok);
  for (int again = 0; again < 3; ++again) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(test::call("quit").ok);
    shell_->post_to_main(end_request);
  }
  const bool ended = shell_->wait_exit(std::chrono::seconds(20));
  const int answered = last.reply->count();
  hurry = true;
  quit_waits_set(std::chrono::seconds(30), std::chrono::seconds(60));
  ASSERT_TRUE(ended) << "the wait went on past its bound";
  EXPECT_EQ(answered, 0) << "the program ended after the last write, not at the bound";
  // What still runs ends on its own; the process would end without it.
  ASSERT_TRUE(last.reply->wait(std::chrono::seconds(60)));
  std::lock_guard lock(shell_->mutex);
  EXPECT_EQ(shell_->exit_code, 0);
  EXPECT_EQ(shell_->end_begins, 1);
}

// A read queued on a file's queue is no write: at the end it is left out, its caller told the
// program is ending, and the writes on either side of it land.
TEST_F(AppEnd, AReadQueuedBetweenWritesIsLeftOutAndTheWritesLand) {
  quit_waits_set(std::chrono::minutes(2), std::chrono::minutes(4));
  ASSERT_EQ(run_setup(), "");
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "settings.json");
  test::Dispatched first = test::dispatch("settings_write", theme(1));
  test::Dispatched read = test::dispatch("settings_read");
  test::Dispatched last = test::dispatch("settings_write", theme(2));
  EXPECT_TRUE(test::call("quit").ok);
  ASSERT_TRUE(test::eventually([] { return blocking_pool().stopped(); }, std::chrono::seconds(30)));
  turn.reset();
  const bool ended = shell_->wait_exit(std::chrono::seconds(20));
  quit_waits_set(std::chrono::seconds(30), std::chrono::seconds(60));
  ASSERT_TRUE(ended);
  for (test::Dispatched* save : {&first, &last}) {
    ASSERT_TRUE(save->reply->wait());
    EXPECT_TRUE(save->reply->ok()) << save->reply->text();
  }
  ASSERT_TRUE(read.reply->wait());
  EXPECT_FALSE(read.reply->ok());
  EXPECT_EQ(read.reply->text(), "settings_read failed: the program is ending");
  EXPECT_EQ(data_file("settings.json"), R"({"theme":2})");
}

// A secret store that answers no call until the test lets it go: a service the bus starts and
// that never comes up.
class SilentSecretStore final : public platform::SecretStore {
 public:
  SilentSecretStore() {
    keystore_cache_reset();
    platform::secret_store_set(this);
  }
  ~SilentSecretStore() override {
    release();
    platform::secret_store_set(nullptr);
    keystore_cache_reset();
  }
  SilentSecretStore(const SilentSecretStore&) = delete;
  SilentSecretStore& operator=(const SilentSecretStore&) = delete;
  platform::SecretLookup lookup(std::string_view, std::string_view) override {
    return {silence(), {}};
  }
  platform::SecretStatus store(std::string_view, std::string_view, std::string_view) override {
    return silence();
  }
  platform::SecretStatus clear(std::string_view, std::string_view) override { return silence(); }
  void release() {
    if (!released_.exchange(true)) open_.set_value();
  }
  std::atomic<int> asked{0};

 private:
  platform::SecretStatus silence() {
    asked.fetch_add(1);
    opened_.wait();
    return platform::SecretStatus::unavailable;
  }
  std::atomic<bool> released_{false};
  std::promise<void> open_;
  std::shared_future<void> opened_ = open_.get_future().share();
};

// Whether the process is gone: no longer there, or dead and waiting for its parent to note it.
bool process_gone(const std::string& pid) {
  auto stat = file_read("/proc/" + pid + "/stat");
  if (!stat) return true;
  const auto close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

// Quit while a tool never answers its read, a phone alert waits on a server that took the
// request and never answers, and a key look-up waits on a store that never answers: the
// windows and the icon go at once, the tool's whole process group is killed before the end
// has finished waiting for the writes, and the program ends as soon as the write queued
// before Quit has landed whole, far inside the wait it allows a write.
TEST_F(AppEnd, AToolAServerAndAKeyStoreThatNeverAnswerHoldNothingButTheWrites) {
  quit_waits_set(std::chrono::minutes(2), std::chrono::minutes(4));
  ASSERT_EQ(run_setup(), "");
  shell_->drain();
  ASSERT_EQ(shell_->window_visible("popover"), true);
  ASSERT_TRUE(shell_->tray_exists("main"));

  // The tool: it notes its id and its child's, and waits.
  tool_put("claude",
           "echo $$ > \"$HOME/claude.pid\"\n/bin/sleep 600 &\necho $! > \"$HOME/sleep.pid\"\n"
           "wait\n");
  auto tool_ran = std::make_shared<std::promise<CliResult>>();
  auto tool_result = tool_ran->get_future();
  worker_pool().post([tool_ran] {
    tool_ran->set_value(
        cli_run("claude", {"-p", "/usage"}, {}, "Claude Code", std::chrono::minutes(10)));
  });
  std::string tool_pid, sleep_pid;
  ASSERT_TRUE(test::eventually(
      [&] {
        tool_pid = file_read(home_.path() / "claude.pid").value_or("");
        sleep_pid = file_read(home_.path() / "sleep.pid").value_or("");
        return !tool_pid.empty() && !sleep_pid.empty();
      },
      std::chrono::seconds(30)));
  while (!tool_pid.empty() && tool_pid.back() == '\n') tool_pid.pop_back();
  while (!sleep_pid.empty() && sleep_pid.back() == '\n') sleep_pid.pop_back();

  // The server takes the request and says nothing.
  std::promise<void> hush_end;
  std::shared_future<void> hushed = hush_end.get_future().share();
  std::atomic<int> requests{0};
  test::LoopbackServer server;
  server.server().Post("/", [&](const httplib::Request&, httplib::Response& res) {
    requests.fetch_add(1);
    hushed.wait();
    res.status = 200;
  });
  server.start();
  const std::string shipped = ntfy_base();
  // However the test ends: the server's handler let go before the server goes.
  struct Unhush {
    std::function<void()> run;
    ~Unhush() { run(); }
  } unhush{[&] {
    try {
      hush_end.set_value();
    } catch (const std::future_error&) {
    }
    ntfy_base_set(shipped);
  }};
  ntfy_base_set(server.base());
  test::Dispatched alert =
      test::dispatch("ntfy_send", json{{"topic", "quit-test"}, {"title", "t"}, {"message", "m"}});
  ASSERT_TRUE(test::eventually([&] { return requests.load() == 1; }, std::chrono::seconds(30)));

  SilentSecretStore store;
  std::atomic<bool> looked_up{false};
  blocking_pool().post([&looked_up] {
    keystore_get(credential_target(kSlotManus));
    looked_up = true;
  });
  ASSERT_TRUE(test::eventually([&] { return store.asked.load() == 1; }, std::chrono::seconds(30)));

  // A save held on its disk until the tool is seen gone.
  auto turn = std::make_unique<FileWriteTurn>(data_dir() / "settings.json");
  test::Dispatched save = test::dispatch("settings_write", theme(7));

  EXPECT_TRUE(test::call("quit").ok);
  shell_->drain();
  EXPECT_EQ(shell_->window_visible("popover"), false) << "the panel stayed on screen";
  EXPECT_EQ(shell_->window_visible("dock"), false);
  EXPECT_FALSE(shell_->tray_exists("main")) << "the icon stayed";
  EXPECT_TRUE(test::eventually([&] { return process_gone(tool_pid) && process_gone(sleep_pid); },
                               std::chrono::seconds(20)))
      << "the tool's group outlived the start of the end";
  {
    std::lock_guard lock(shell_->mutex);
    EXPECT_FALSE(shell_->exit_code) << "the program ended before its write";
  }
  turn.reset();
  const bool ended = shell_->wait_exit(std::chrono::seconds(20));
  quit_waits_set(std::chrono::seconds(30), std::chrono::seconds(60));
  unhush.run();
  store.release();
  ASSERT_TRUE(ended) << "the end waited on a read";
  ASSERT_TRUE(save.reply->wait());
  EXPECT_TRUE(save.reply->ok()) << save.reply->text();
  EXPECT_EQ(data_file("settings.json"), R"({"theme":7})");
  {
    std::lock_guard lock(shell_->mutex);
    EXPECT_EQ(shell_->exit_code, 0);
  }
  ASSERT_EQ(tool_result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const CliResult tool = tool_result.get();
  EXPECT_FALSE(tool.ok());
  EXPECT_EQ(tool.error, "Claude Code: the program is ending");
  ASSERT_TRUE(alert.reply->wait());
  EXPECT_FALSE(alert.reply->ok());
  EXPECT_TRUE(test::eventually([&] { return looked_up.load(); }));
}

// A slow disk or keyring: a write that reaches it is held there until `hold` after the end
// began, or until the program ends, if it ends first: a write the end has cut.
class SlowUntilTheEnd {
 public:
  SlowUntilTheEnd(test::FakeShell& shell, std::chrono::milliseconds hold)
      : shell_(shell), hold_(hold) {}
  ~SlowUntilTheEnd() { end_began(); }
  SlowUntilTheEnd(const SlowUntilTheEnd&) = delete;
  SlowUntilTheEnd& operator=(const SlowUntilTheEnd&) = delete;
  // Inside the write.
  void hold() {
    entered_.fetch_add(1);
    began_.wait();
    if (shell_.wait_exit(hold_)) cut_ = true;
  }
  void end_began() {
    if (!began_set_.exchange(true)) begin_.set_value();
  }
  bool entered(int n) {
    return test::eventually([&] { return entered_.load() >= n; }, std::chrono::seconds(30));
  }
  // Whether the program ended while a write was held.
  bool cut() const { return cut_.load(); }

 private:
  test::FakeShell& shell_;
  std::chrono::milliseconds hold_;
  std::atomic<int> entered_{0};
  std::atomic<bool> cut_{false};
  std::atomic<bool> began_set_{false};
  std::promise<void> begin_;
  std::shared_future<void> began_ = begin_.get_future().share();
};

// The extra accounts' changes end to end: the fake tools on the PATH and a terminal that only
// notes what it was asked to run.
class AccountsEnd : public AppSetup {
 protected:
  void SetUp() override {
    AppSetup::SetUp();
    env_->set("PATH", testing_support::fixtures_bin() + ":/usr/bin:/bin");
    env_->set("TERMINAL", testing_support::fixture("fake-terminal"));
    env_->set("TERMINAL_LOG", (home_.path() / "terminal.log").string());
  }
  void account_put(const std::vector<std::string>& ids) {
    std::vector<Account> list;
    for (const auto& id : ids) {
      list.push_back(Account{id, account_id_parse(id)->tool, 1, std::nullopt, std::nullopt});
      std::filesystem::create_directories(account_dir_get(data_dir(), id));
      data_file_put("accounts/" + id + "/signin", "in");
    }
    ASSERT_EQ(accounts_write(data_dir(), list), "");
  }
  // What the next start finds: the ids accounts.json lists, when they are exactly the
  // accounts' folders there are; else the mismatch.
  std::vector<std::string> listed_as_folders() {
    std::vector<std::string> listed, folders;
    for (const auto& a : accounts_read(data_dir())) listed.push_back(a.id);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir() / "accounts", ec)) {
      folders.push_back(entry.path().filename().string());
    }
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != folders) {
      ADD_FAILURE() << "the list and the folders disagree: listed "
                    << testing::PrintToString(listed) << ", folders "
                    << testing::PrintToString(folders);
    }
    return listed;
  }
  // Quit while the change waits on the list's write, which a slow disk holds: the end waits
  // for the write, and the shell is asked to end after it.
  void quit_with_the_list_held(SlowUntilTheEnd& disk, std::thread& writer) {
    EXPECT_TRUE(test::call("quit").ok);
    disk.end_began();
    const bool ended = shell_->wait_exit(std::chrono::seconds(30));
    writer.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(disk.cut()) << "the program ended while the list's write was held";
  }
};

// An account removed just before Quit: its folder is gone, and the list it was taken from is
// written before the program ends, so the next start finds them agreeing.
TEST_F(AccountsEnd, AnAccountRemovedJustBeforeQuitIsGoneFromTheListAndTheFolders) {
  quit_waits_set(std::chrono::minutes(2), std::chrono::minutes(4));
  ASSERT_EQ(run_setup(), "");
  account_put({"claude-2", "claude-3"});
  SlowUntilTheEnd disk(*shell_, std::chrono::milliseconds(1500));
  std::thread writer([&] {
    const FileWriteTurn turn(data_dir() / "accounts.json");
    disk.hold();
  });
  ASSERT_TRUE(disk.entered(1));
  test::Dispatched removal = test::dispatch("account_remove", json{{"id", "claude-2"}});
  EXPECT_TRUE(test::eventually(
      [&] { return !std::filesystem::exists(account_dir_get(data_dir(), "claude-2")); },
      std::chrono::seconds(30)))
      << "the folder was not removed";
  quit_with_the_list_held(disk, writer);
  quit_waits_set(std::chrono::seconds(30), std::chrono::seconds(60));
  ASSERT_TRUE(removal.reply->wait());
  EXPECT_TRUE(removal.reply->ok()) << removal.reply->text();
  EXPECT_EQ(listed_as_folders(), std::vector<std::string>{"claude-3"});
}

// An account added just before Quit, its sign-in opened: the list names its folder before the
// program ends.
TEST_F(AccountsEnd, AnAccountAddedJustBeforeQuitIsListedWithItsFolder) {
  quit_waits_set(std::chrono::minutes(2), std::chrono::minutes(4));
  ASSERT_EQ(run_setup(), "");
  account_put({"codex-2"});
  SlowUntilTheEnd disk(*shell_, std::chrono::milliseconds(1500));
  std::thread writer([&] {
    const FileWriteTurn turn(data_dir() / "accounts.json");
    disk.hold();
  });
  ASSERT_TRUE(disk.entered(1));
  test::Dispatched add = test::dispatch("account_add", json{{"tool", "claude"}});
  EXPECT_TRUE(test::eventually([&] { return file_read(home_.path() / "terminal.log").has_value(); },
                               std::chrono::seconds(30)))
      << "the sign-in was not opened";
  quit_with_the_list_held(disk, writer);
  quit_waits_set(std::chrono::seconds(30), std::chrono::seconds(60));
  ASSERT_TRUE(add.reply->wait());
  EXPECT_TRUE(add.reply->ok()) << add.reply->text();
  EXPECT_EQ(listed_as_folders(), (std::vector<std::string>{"codex-2", "claude-2"}));
}

// A key saved and one removed just before Quit, on a keyring slow to answer: both land before
// the program ends.
TEST_F(AppEnd, AKeySavedAndOneRemovedJustBeforeQuitAreInTheStoreAfterTheEnd) {
  quit_waits_set(std::chrono::minutes(2), std::chrono::minutes(4));
  test::ManusFake manus;
  manus.answer(200, R"({"total_credits":10})");
  SlowUntilTheEnd keyring(*shell_, std::chrono::milliseconds(1500));
  test::MemorySecretStore store;
  const CredentialTarget& saved = credential_target(kSlotManus);
  const CredentialTarget& removed = credential_target(kSlotOpenRouter);
  store.put(removed, "sk-or-old");
  store.on_store = [&keyring] { keyring.hold(); };
  store.on_clear = [&keyring] { keyring.hold(); };
  ASSERT_EQ(run_setup(), "");
  test::Dispatched save = test::dispatch("manus_key_save", json{{"key", "mk-0123456789"}});
  test::Dispatched removal = test::dispatch("provider_key_remove", json{{"id", "openrouter"}});
  ASSERT_TRUE(keyring.entered(2));
  EXPECT_TRUE(test::call("quit").ok);
  keyring.end_began();
  const bool ended = shell_->wait_exit(std::chrono::seconds(30));
  // Both calls answered: the keyring let both writes go, and the store is no longer in use.
  for (test::Dispatched* call : {&save, &removal}) {
    ASSERT_TRUE(call->reply->wait(std::chrono::seconds(30)));
    EXPECT_TRUE(call->reply->ok()) << call->reply->text();
  }
  const bool cut = keyring.cut();
  quit_waits_set(std::chrono::seconds(30), std::chrono::seconds(60));
  ASSERT_TRUE(ended);
  EXPECT_FALSE(cut) << "the program ended while a key was being written";
  EXPECT_EQ(store.item(saved), "mk-0123456789");
  EXPECT_EQ(store.item(removed), std::nullopt);
}

TEST_F(AppSetup, AFailedTrayIconEndsSetUpWithTheShellsOwnError) {
  {
    std::lock_guard lock(shell_->mutex);
    shell_->tray_error = "no StatusNotifierWatcher on the session bus";
  }
  EXPECT_EQ(run_setup(),
            "the tray icon could not be made: no StatusNotifierWatcher on the session bus");
  shell_->drain();
  // Nothing after the tray ran: no first-run panel, no start at log-in.
  EXPECT_FALSE(shell_->tray_exists("main"));
  EXPECT_EQ(shell_->window_visible("popover"), false);
  EXPECT_EQ(test::call("autostart_get").value(), false);
  EXPECT_FALSE(data_file("autostart-set"));
}

}  // namespace
}  // namespace tally
