#include "util/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "util/ending.h"

namespace tally {

std::optional<std::string> HttpResponse::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return std::nullopt;
}

bool header_name_valid(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7F ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) !=
            std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool header_value_valid(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

void http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// Whether the URL's host is the loopback address itself (no name that could resolve elsewhere).
bool url_host_is_loopback(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  bool loopback = false;
  char* host = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr) {
    const std::string_view h(host);
    loopback = h == "127.0.0.1" || h == "[::1]";
  }
  curl_free(host);
  curl_url_cleanup(parsed);
  return loopback;
}

// TLS sessions kept across requests, so that a request to a host that answered before resumes
// its session instead of making a full handshake; every request still has a client of its own.
// libcurl keys a session by host, port and the request's TLS settings (the checks asked for
// and the certificates trusted), so only a request under the same checks reuses one, and a
// server that does not know the session gets a full handshake with its certificate checked.
std::array<std::mutex, CURL_LOCK_DATA_LAST> g_share_locks;

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void*) {
  g_share_locks.at(static_cast<std::size_t>(data)).lock();
}

void share_unlock(CURL*, curl_lock_data data, void*) {
  g_share_locks.at(static_cast<std::size_t>(data)).unlock();
}

// The process's share of TLS sessions; none when libcurl could not make one (requests then
// make full handshakes).
CURLSH* tls_sessions() {
  static CURLSH* const share = [] {
    CURLSH* s = curl_share_init();
    if (s == nullptr) return s;
    if (curl_share_setopt(s, CURLSHOPT_LOCKFUNC, share_lock) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, share_unlock) != CURLSHE_OK ||
        curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
      curl_share_cleanup(s);
      return static_cast<CURLSH*>(nullptr);
    }
    return s;
  }();
  return share;
}

struct Sink {
  std::string body;
  std::size_t max;
  bool too_long = false;
  std::vector<std::pair<std::string, std::string>> headers;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  if (sink->body.size() + n > sink->max) {
    sink->too_long = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // A new status line (after a 1xx or a redirect) starts a new header block.
  if (line.substr(0, 5) == "HTTP/") sink->headers.clear();
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    // ASCII rules, not the process locale's (a Turkish one leaves "I" as it is).
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    sink->headers.emplace_back(std::move(name), std::string(value));
  }
  return n;
}

// libcurl asks this often while a transfer runs, also while it waits on a server that says
// nothing: the program's end cuts the transfer there.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return program_ending() ? 1 : 0;
}

HttpFailure failure_of(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::timed_out;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::connect;
    default:
      return HttpFailure::other;
  }
}

// Failures of the network itself (a name that does not resolve, a host that refuses or
// cannot be reached, a certificate the connection refuses, a connection that breaks or stalls)
// are worded as one kind of failure, "error sending request: …", with "error trying to
// connect: …" for the connection's set-up and "dns error: …" for the name look-up, before
// libcurl's own text. The error reports count such texts as expected errors; the program's
// own refusals (a protocol, a redirect, an answer too long) keep libcurl's words.
std::string failure_text(CURLcode rc, std::string detail) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "error sending request: error trying to connect: dns error: " + detail;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return "error sending request: error trying to connect: " + detail;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "error sending request: " + detail;
    default:
      return detail;
  }
}

}  // namespace

HttpResult http_send(const HttpRequest& request) {
  http_global_init();
  HttpResult result;
  if (program_ending()) {
    result.error = kProgramEnding;
    result.failure = HttpFailure::ended;
    return result;
  }
  for (const auto& [name, value] : request.headers) {
    if (!header_name_valid(name) || !header_value_valid(value)) {
      result.error = "header " + (header_name_valid(name) ? name : std::string("name")) +
                     " holds characters that are not allowed";
      result.failure = HttpFailure::setup;
      return result;
    }
  }
  if (!request.verify_peer && !url_host_is_loopback(request.url)) {
    result.error = "certificate checks can be left out only for the loopback address";
    return result;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.error = "could not set up the HTTP client";
    result.failure = HttpFailure::setup;
    return result;
  }
  Sink sink;
  sink.max = request.max_body;
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  if (CURLSH* share = tls_sessions()) curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.https_only ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.verify_peer ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.verify_peer ? 2L : 0L);
  // An empty proxy overrides the proxy variables.
  if (!request.use_proxy) curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<int64_t>(1, request.timeout.count())));
  if (request.connect_timeout.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
  }
  if (request.low_speed_bytes > 0 && request.low_speed_window.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(request.low_speed_window.count()));
  }
  curl_blob ca_blob{};
  if (request.trusted_ca_pem) {
    ca_blob.data = const_cast<char*>(request.trusted_ca_pem->data());
    ca_blob.len = request.trusted_ca_pem->size();
    ca_blob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca_blob);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // A POST always has its body set, an empty one when none is given: without one libcurl
  // would read the body from the program's standard input.
  if (request.body || request.method == "POST") {
    const std::string_view body =
        request.body ? std::string_view(*request.body) : std::string_view();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  }
  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    HttpResponse response;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    response.headers = std::move(sink.headers);
    result.response = std::move(response);
  } else {
    if (sink.too_long) {
      result.error = "answer too long";
    } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
      result.error = kProgramEnding;
    } else {
      result.error = failure_text(
          rc, errbuf[0] != 0 ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
    }
    result.failure = rc == CURLE_ABORTED_BY_CALLBACK ? HttpFailure::ended : failure_of(rc);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.cut_status);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace tally
