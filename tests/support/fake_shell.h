// A shell without a display: windows, tray icons and monitors live in memory, every call is
// recorded, and a thread of its own plays the main thread. Tests set monitors, answers and
// failures, and fire window events and tray clicks themselves.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/shell.h"

namespace tally::test {

using namespace tally::platform;

// Keeps all shell state in plain maps and fields. A thread started in the constructor runs posted
// jobs one at a time in posting order, and on_main_thread treats that thread as the main thread.
class FakeShell : public Shell {
 public:
  // One window's state. Outer size and inner position are worked out from inner, frame and
  // inner_offset, so tests set those two to model window decorations.
  struct Window {
    WindowSpec spec;
    std::function<void(const WindowEvent&)> on_event;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool on_top = false;
    Point outer{0, 0};
    Point inner_offset{0, 0};  // inner minus outer corner
    Size inner{0, 0};          // physical
    Size frame{0, 0};          // outer minus inner size
    // Multiplies logical width and height into the physical inner size at creation and on resize.
    // Changing it later does not rescale an existing inner size.
    double scale = 1.0;
  };
  struct Tray {
    TrayImage image;
    std::string tooltip;
    bool visible = true;
    std::function<void(const TrayClick&)> on_click;
    // The answer of tray_rect, empty until a test sets it.
    std::optional<Rect> rect;
  };
  // One page_emit call as made.
  struct Emitted {
    std::string label, event, payload;
  };

  // main_ is declared after every other member, so they are all built before the thread starts
  // running loop.
  FakeShell() : main_([this] { loop(); }) {}
  // The loop returns only once the queue is empty, so jobs posted before destruction still run
  // before the join ends.
  ~FakeShell() override {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_cv_.notify_all();
    main_.join();
  }

  // Waits until every job posted so far has run.
  void drain() {
    // The marker job runs only after every job posted before it. Called from a job on the main
    // thread, this would wait forever, because the marker cannot run while that job blocks.
    std::promise<void> done;
    auto f = done.get_future();
    post_to_main([&] { done.set_value(); });
    f.wait();
  }

  // Everything below is guarded by `mutex`; tests may lock it to look or change.
  std::recursive_mutex mutex;
  std::map<std::string, Window, std::less<>> windows;
  std::map<std::string, Tray, std::less<>> trays;
  // When absent, monitors() and window_monitor answer nothing.
  std::optional<std::vector<Monitor>> monitor_list;
  std::string next_window_error;   // the next window_create fails with this text
  int window_create_failures = 0;  // so many creations fail before one succeeds
  std::string notify_error;
  std::string tray_error;  // every tray_create fails with this text
  std::string autostart_error;
  // When set to absent, autostart_get answers nothing. It starts as false.
  std::optional<bool> autostart = false;
  bool button_down = false;
  bool outer_size_unknown = false;  // window_outer_size answers nothing
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::string> opened_urls;
  std::vector<Emitted> emitted;
  std::vector<std::string> calls;  // "show popover", "position popover 10,20", ...
  std::optional<int> exit_code;
  int end_begins = 0;  // the program said it began to end
  // Stored by set_command_handler. No code in this class calls it.
  std::function<bool(CommandCall)> command_handler;
  std::function<void()> notification_click;
  std::function<void()> end_request;

  // Notifies only after the queue lock is released, so the woken loop does not block on it at
  // once.
  void post_to_main(std::function<void()> job) override {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(job));
    }
    queue_cv_.notify_all();
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_.get_id(); }

  // The call is recorded before failures are checked, so failed creations also appear in calls.
  // With window_create_failures at 2, the first two calls fail and the third succeeds. A label
  // that already exists is replaced, handler included.
  std::string do_window_create(const WindowSpec& spec,
                               std::function<void(const WindowEvent&)> on_event) override {
    std::lock_guard lock(mutex);
    calls.push_back("create " + spec.label);
    if (window_create_failures > 0) {
      --window_create_failures;
      return next_window_error.empty() ? "window could not be made" : next_window_error;
    }
    Window w;
    w.spec = spec;
    w.on_event = std::move(on_event);
    w.visible = spec.visible;
    w.on_top = spec.always_on_top;
    // Scale is still 1 here, so a spec of 300 by 200 gives an inner size of 300 by 200.
    w.inner = {spec.width * w.scale, spec.height * w.scale};
    windows[spec.label] = std::move(w);
    return {};
  }
  bool window_exists(std::string_view label) override {
    std::lock_guard lock(mutex);
    return windows.contains(label);
  }
  bool window_destroy(std::string_view label) override {
    std::lock_guard lock(mutex);
    // Recorded even for an unknown label, which then answers false.
    calls.push_back("destroy " + std::string(label));
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    windows.erase(it);
    return true;
  }
  bool do_window_show(std::string_view label) override {
    return set_flag(label, "show", &Window::visible, true);
  }
  bool window_hide(std::string_view label) override {
    return set_flag(label, "hide", &Window::visible, false);
  }
  bool do_window_focus(std::string_view label) override {
    return set_flag(label, "focus", &Window::focused, true);
  }
  bool window_minimize(std::string_view label) override {
    return set_flag(label, "minimize", &Window::minimized, true);
  }
  std::optional<bool> window_visible(std::string_view label) override {
    return get_flag(label, &Window::visible);
  }
  std::optional<bool> window_minimized(std::string_view label) override {
    return get_flag(label, &Window::minimized);
  }
  std::optional<bool> window_focused(std::string_view label) override {
    return get_flag(label, &Window::focused);
  }
  bool window_set_position(std::string_view label, int32_t x, int32_t y) override {
    std::lock_guard lock(mutex);
    // Recorded even when the window is missing. Only the outer corner moves, and the inner
    // position follows through inner_offset.
    calls.push_back("position " + std::string(label) + " " + std::to_string(x) + "," +
                    std::to_string(y));
    auto* w = find(label);
    if (w == nullptr) return false;
    w->outer = {static_cast<double>(x), static_cast<double>(y)};
    return true;
  }
  std::optional<Point> window_outer_position(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    if (w == nullptr) return std::nullopt;
    return w->outer;
  }
  std::optional<Point> window_inner_position(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    if (w == nullptr) return std::nullopt;
    // An outer corner of (100,50) with an offset of (8,31) gives (108,81).
    return Point{w->outer.x + w->inner_offset.x, w->outer.y + w->inner_offset.y};
  }
  std::optional<Size> window_outer_size(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    if (w == nullptr || outer_size_unknown) return std::nullopt;
    // An inner size of 600x400 with a frame of 2x30 gives 602x430.
    return Size{w->inner.width + w->frame.width, w->inner.height + w->frame.height};
  }
  std::optional<Size> window_inner_size(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    if (w == nullptr) return std::nullopt;
    return w->inner;
  }
  bool window_set_inner_size(std::string_view label, double width, double height) override {
    std::lock_guard lock(mutex);
    calls.push_back("size " + std::string(label) + " " + std::to_string(width) + "x" +
                    std::to_string(height));
    auto* w = find(label);
    if (w == nullptr) return false;
    // Width and height are taken as logical, so at scale 2 a size of 300x200 becomes 600x400.
    w->inner = {width * w->scale, height * w->scale};
    return true;
  }
  bool window_set_always_on_top(std::string_view label, bool on) override {
    return set_flag(label, on ? "on-top" : "not-on-top", &Window::on_top, on);
  }
  std::optional<double> window_scale(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    if (w == nullptr) return std::nullopt;
    return w->scale;
  }
  std::optional<Monitor> window_monitor(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    if (w == nullptr || !monitor_list) return std::nullopt;
    // Picks the first monitor containing the window's outer corner, with left and top edges
    // inclusive and right and bottom edges exclusive. A corner at bounds.x + bounds.width belongs
    // to the next monitor. The window's extent does not count.
    for (const auto& m : *monitor_list) {
      if (w->outer.x >= m.bounds.x && w->outer.x < m.bounds.x + m.bounds.width &&
          w->outer.y >= m.bounds.y && w->outer.y < m.bounds.y + m.bounds.height) {
        return m;
      }
    }
    return std::nullopt;
  }
  std::optional<std::vector<Monitor>> monitors() override {
    std::lock_guard lock(mutex);
    return monitor_list;
  }
  bool window_start_dragging(std::string_view label) override {
    std::lock_guard lock(mutex);
    calls.push_back("drag " + std::string(label));
    return find(label) != nullptr;
  }

  void set_command_handler(std::function<bool(CommandCall)> handler) override {
    std::lock_guard lock(mutex);
    command_handler = std::move(handler);
  }
  // Records every emit, even to an unknown label, and always answers true.
  bool page_emit(std::string_view label, std::string_view event,
                 const std::string& payload) override {
    std::lock_guard lock(mutex);
    emitted.push_back({std::string(label), std::string(event), payload});
    return true;
  }

  std::string do_tray_create(std::string_view id, const TrayImage& image, std::string_view tooltip,
                             std::function<void(const TrayClick&)> on_click) override {
    std::lock_guard lock(mutex);
    // Recorded before the error check. Unlike window creation, which counts its failures down,
    // tray_error fails every call while it is set.
    calls.push_back("tray create " + std::string(id));
    if (!tray_error.empty()) return tray_error;
    Tray t;
    t.image = image;
    t.tooltip = std::string(tooltip);
    t.on_click = std::move(on_click);
    trays[std::string(id)] = std::move(t);
    return {};
  }
  bool tray_exists(std::string_view id) override {
    std::lock_guard lock(mutex);
    return trays.contains(id);
  }
  bool tray_remove(std::string_view id) override {
    std::lock_guard lock(mutex);
    auto it = trays.find(id);
    if (it == trays.end()) return false;
    // Recorded only when the tray exists, unlike window_destroy.
    calls.push_back("tray remove " + std::string(id));
    trays.erase(it);
    return true;
  }
  bool tray_set_image(std::string_view id, const TrayImage& image) override {
    std::lock_guard lock(mutex);
    auto it = trays.find(id);
    if (it == trays.end()) return false;
    it->second.image = image;
    return true;
  }
  bool tray_set_tooltip(std::string_view id, std::string_view tooltip) override {
    std::lock_guard lock(mutex);
    auto it = trays.find(id);
    if (it == trays.end()) return false;
    it->second.tooltip = std::string(tooltip);
    return true;
  }
  bool do_tray_set_visible(std::string_view id, bool visible) override {
    std::lock_guard lock(mutex);
    auto it = trays.find(id);
    if (it == trays.end()) return false;
    it->second.visible = visible;
    return true;
  }
  std::optional<Rect> tray_rect(std::string_view id) override {
    std::lock_guard lock(mutex);
    auto it = trays.find(id);
    if (it == trays.end()) return std::nullopt;
    return it->second.rect;
  }

  bool primary_button_down() override {
    std::lock_guard lock(mutex);
    return button_down;
  }
  std::string notify(std::string_view title, std::string_view body) override {
    std::lock_guard lock(mutex);
    // A notification that fails is not added to notifications.
    if (!notify_error.empty()) return notify_error;
    notifications.emplace_back(std::string(title), std::string(body));
    return {};
  }
  void set_notification_click_handler(std::function<void()> handler) override {
    std::lock_guard lock(mutex);
    notification_click = std::move(handler);
  }
  std::string autostart_set(bool on) override {
    std::lock_guard lock(mutex);
    if (!autostart_error.empty()) return autostart_error;
    autostart = on;
    return {};
  }
  std::optional<bool> autostart_get() override {
    std::lock_guard lock(mutex);
    return autostart;
  }
  std::string open_url(std::string_view url) override {
    std::lock_guard lock(mutex);
    opened_urls.emplace_back(url);
    return {};
  }
  // Only stores the code and wakes wait_exit. The main thread and the test go on running.
  void exit(int code) override {
    std::lock_guard lock(mutex);
    exit_code = code;
    exit_cv_.notify_all();
  }
  void end_begin() override {
    std::lock_guard lock(mutex);
    ++end_begins;
  }
  void set_end_request_handler(std::function<void()> handler) override {
    std::lock_guard lock(mutex);
    end_request = std::move(handler);
  }
  // Waits until the program asked to exit; false when it did not within the limit.
  bool wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // exit_cv_ is a condition_variable_any because the wait holds the recursive mutex, which
    // std::condition_variable cannot use.
    std::unique_lock lock(mutex);
    return exit_cv_.wait_for(lock, limit, [this] { return exit_code.has_value(); });
  }

  // Delivers a window event on the main thread, as the real shell does.
  void fire(const std::string& label, WindowEvent event) {
    // The handler is copied out under the lock and called after the lock is released, so this
    // thread does not hold the lock while it waits for the main thread, which may lock it inside
    // the handler.
    std::function<void(const WindowEvent&)> handler;
    {
      std::lock_guard lock(mutex);
      auto* w = find(label);
      if (w == nullptr) return;
      handler = w->on_event;
    }
    // Runs directly when already on the main thread. Otherwise it posts the call and waits for it
    // to finish.
    if (handler) run_on_main_here([&] { handler(event); });
  }

 private:
  // The caller must already hold mutex.
  Window* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  // Each call is recorded with its label, even for an unknown window, which then answers false.
  bool set_flag(std::string_view label, const char* what, bool Window::*field, bool value) {
    std::lock_guard lock(mutex);
    calls.push_back(std::string(what) + " " + std::string(label));
    auto* w = find(label);
    if (w == nullptr) return false;
    w->*field = value;
    return true;
  }
  std::optional<bool> get_flag(std::string_view label, bool Window::*field) {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    if (w == nullptr) return std::nullopt;
    return w->*field;
  }
  template <typename F>
  void run_on_main_here(F fn) {
    if (on_main_thread()) {
      fn();
      return;
    }
    std::promise<void> done;
    auto f = done.get_future();
    // The job captures fn and done by reference. This holds only because the call waits for the
    // job before it returns.
    post_to_main([&] {
      fn();
      done.set_value();
    });
    f.wait();
  }
  void loop() {
    // Each job runs outside the queue lock, so a job can post more jobs without blocking.
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(queue_mutex_);
        queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The queue can be empty here only when stopping_ is set, since the wait otherwise keeps
        // waiting.
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();
    }
  }

  std::condition_variable_any exit_cv_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  // Guarded by queue_mutex_. Set only by the destructor.
  bool stopping_ = false;
  std::thread main_;
};

}  // namespace tally::test
