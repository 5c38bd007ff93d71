// One loopback HTTPS server that stands in for the six keyed providers. Its certificate is
// made here, for 127.0.0.1, and is its own authority: hand trust_file() to the client in
// place of the system's store. A request to "/{id}/{region}{path}" gets the reply scripted
// for that source and region (404 when none is); every request is logged. A reply can also
// never come (the connection stays open until the fake goes), come with its body cut short,
// or redirect elsewhere; and a test can act when a source's request arrives, before the reply.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/temp_dir.h"

namespace tally::test {

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files.
inline bool loopback_certificate_write(const std::filesystem::path& cert_file,
                                       const std::filesystem::path& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key != nullptr && cert != nullptr;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      ok = ok && ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
      X509_EXTENSION_free(ext);
    }
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    std::FILE* c = std::fopen(cert_file.c_str(), "w");
    std::FILE* k = std::fopen(key_file.c_str(), "w");
    ok = c != nullptr && k != nullptr && PEM_write_X509(c, cert) == 1 &&
         PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c != nullptr) std::fclose(c);
    if (k != nullptr) std::fclose(k);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// A loopback port on which nothing listens.
inline int closed_port() {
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

class ProviderFake {
 public:
  enum class Mode { answer, never, cut, redirect };
  struct Reply {
    int status = 200;
    std::string body;
    Mode mode = Mode::answer;
    // When set, a request with any other key (bearer or x-api-key) gets 401 instead.
    std::string only_key;
  };
  struct Seen {
    std::string method;
    std::string source;  // "{id}/{region}"
    std::string path;
    std::string query;
    httplib::Headers headers;  // names compared without regard to case
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };

  // On the given port of 127.0.0.1 (0: any free one), with a certificate made for it alone.
  explicit ProviderFake(int port = 0) {
    cert_ = dir_ / "cert.pem";
    const auto key = dir_ / "key.pem";
    certificate_ok_ = loopback_certificate_write(cert_, key);
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
    // Replies go out at once, as a real server's do: without this the reply's second write
    // waits for the client's delayed acknowledgement (about 40 ms a request).
    server_->set_tcp_nodelay(true);
    server_->Get(R"(/(\w+)/(\w+)(/.*))",
                 [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                      : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    eventually([this] { return server_->is_running(); });
  }
  ~ProviderFake() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  ProviderFake(const ProviderFake&) = delete;
  ProviderFake& operator=(const ProviderFake&) = delete;

  bool ready() const { return certificate_ok_ && server_->is_valid() && port_ > 0; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string trust_file() const { return cert_.string(); }
  int port() const { return port_; }
  // Connections that resumed a TLS session instead of making a full handshake.
  long sessions_resumed() const { return SSL_CTX_sess_hits(server_->ssl_context()); }

  void script(const std::string& source, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[source] = std::move(reply);
  }
  // Runs `act` on the server's thread whenever a request for the source arrives, before its
  // reply goes out; an empty one acts no more.
  void arrived(const std::string& source, std::function<void()> act) {
    std::lock_guard lock(mutex_);
    arrivals_[source] = std::move(act);
  }
  void script(const std::string& source, int status, std::string body) {
    script(source, Reply{status, std::move(body), Mode::answer, {}});
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // The sources ("{id}/{region}") of the requests so far, in order.
  std::vector<std::string> sources_seen() {
    std::vector<std::string> out;
    for (const auto& s : seen()) out.push_back(s.source);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  void serve(const httplib::Request& req, httplib::Response& res) {
    const std::string source = req.matches[1].str() + "/" + req.matches[2].str();
    Reply reply{404, "{}", Mode::answer, {}};
    std::function<void()> act;
    {
      std::lock_guard lock(mutex_);
      std::string query;
      if (auto q = req.target.find('?'); q != std::string::npos) query = req.target.substr(q);
      seen_.push_back({req.method, source, req.matches[3].str(), query, req.headers});
      if (auto it = replies_.find(source); it != replies_.end()) reply = it->second;
      if (auto it = arrivals_.find(source); it != arrivals_.end()) act = it->second;
    }
    if (act) act();
    if (!reply.only_key.empty() &&
        req.get_header_value("Authorization") != "Bearer " + reply.only_key &&
        req.get_header_value("x-api-key") != reply.only_key) {
      reply = Reply{401, R"({"error":{"code":"invalid_key"}})", Mode::answer, {}};
    }
    switch (reply.mode) {
      case Mode::never: {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_; });
        return;
      }
      case Mode::cut:
        res.status = reply.status;
        // Promises more than it sends, then drops the connection.
        res.set_content_provider(reply.body.size() + 100, "application/json",
                                 [body = reply.body](size_t, size_t, httplib::DataSink& sink) {
                                   sink.write(body.data(), body.size());
                                   return false;
                                 });
        return;
      case Mode::redirect:
        res.status = reply.status;
        res.set_header("Location", reply.body);
        return;
      case Mode::answer:
        res.status = reply.status;
        res.set_content(reply.body, "application/json");
        return;
    }
  }

  TempDir dir_;
  std::filesystem::path cert_;
  bool certificate_ok_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool closing_ = false;
  std::map<std::string, Reply> replies_;
  std::map<std::string, std::function<void()>> arrivals_;
  std::vector<Seen> seen_;
};

}  // namespace tally::test
