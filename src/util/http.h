// The program's one HTTP client, on libcurl. Certificates are verified (a request to the
// loopback address may turn that off), only http and https are spoken, redirects are not
// followed unless a request asks, the proxy comes from the usual environment variables
// unless a request refuses one, and every request has a time limit. Once the program's end has
// begun (util/ending.h) no request is sent, and a transfer under way is cut.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{10000};  // the whole request
  bool follow_redirects = false;
  std::size_t max_body = 16u << 20;  // a longer answer fails the request
  // false: the request goes straight to its host, whatever the proxy variables say (for
  // requests that carry a secret meant for that host alone).
  bool use_proxy = true;
  // false: any certificate and host name are accepted. Honoured only for a URL whose host is
  // the loopback address (127.0.0.1, [::1]); any other host fails the request.
  bool verify_peer = true;
  // Time allowed for setting up the connection; zero leaves libcurl's own.
  std::chrono::milliseconds connect_timeout{0};
  // A transfer slower than low_speed_bytes a second for low_speed_window fails; zero: never.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_window{0};
  // Only https is spoken, for the address and every redirect.
  bool https_only = false;
  // The certificates (PEM) that the server's chain must lead to, in place of the system's.
  std::optional<std::string> trusted_ca_pem;
};

struct HttpResponse {
  long status = 0;
  std::string body;                                          // raw bytes
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::optional<std::string> header(std::string_view lower_name) const;
};

// Why a request got no answer.
// `setup`: nothing was sent (the client could not be made, or a header was refused).
// `ended`: the program's end cut the request, or came before it (the error is kProgramEnding).
enum class HttpFailure { none, setup, timed_out, connect, other, ended };

struct HttpResult {
  std::optional<HttpResponse> response;
  // Set when there is no response. A failure of the network reads "error sending request: "
  // (then "error trying to connect: " for the connection's set-up, and "dns error: " for a
  // name that does not resolve) and the client's own text.
  std::string error;
  HttpFailure failure = HttpFailure::none;
  // The status of an answer whose body could not be read to its end (cut short, or longer
  // than max_body); 0 when no status came.
  long cut_status = 0;
  bool ok() const { return response.has_value(); }
};

// A header name must be a token; a value must not hold CR, LF or other control characters
// (tab aside), so nothing taken from outside can add headers or split the request.
bool header_name_valid(std::string_view name);
bool header_value_valid(std::string_view value);

// Sends one request and waits for the answer. Never throws.
HttpResult http_send(const HttpRequest& request);

// Sets libcurl up for the process; called once before threads start. Safe to call again.
void http_global_init();

}  // namespace tally
