// Desktop notifications through libnotify under the application name "Tallymere". Title and
// body are escaped for markup; a click on a notification (its "default" action) runs the
// click handler on the main thread. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tally::platform {

class GtkNotifier {
 public:
  GtkNotifier();
  ~GtkNotifier();
  GtkNotifier(const GtkNotifier&) = delete;
  GtkNotifier& operator=(const GtkNotifier&) = delete;

  // "" or the failure text.
  std::string show(std::string_view title, std::string_view body);
  void set_click_handler(std::function<void()> handler);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Text with the markup characters (&, <, >, ', ") escaped; invalid UTF-8 is replaced first.
std::string markup_escape(std::string_view text);

}  // namespace tally::platform
