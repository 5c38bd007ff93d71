// An https server on a free loopback port for the length of a test, with a certificate for
// 127.0.0.1 made by the test itself. Clients trust it by its certificate (ca_pem()).
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/eventually.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace tally::test {

namespace detail {

// Builds the extension from its text form, such as "critical,CA:TRUE", with the certificate as
// both issuer and subject because it signs itself, then appends it at the end of the list (-1);
// X509_add_ext keeps its own copy, so the local one is freed.
inline void extension_add(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  // No configuration database is attached, so every value must be given inline in the text.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("cannot make a certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Lets the caller write any PEM object into a memory BIO, then copies the buffered bytes out as a
// string.
template <typename Write>
std::string pem_of(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  // BIO_get_mem_data points into the BIO's own buffer, so the string must be built before BIO_free
  // releases it.
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace detail

// A self-signed certificate for the IP address 127.0.0.1, valid from an hour ago for a day.
struct LoopbackCertificate {
  // Because the certificate signs itself and is marked CA:TRUE, this same PEM is what clients load
  // as their trust anchor.
  std::string cert_pem;
  std::string key_pem;

  // Signing comes last because the signature covers every field and extension set before it;
  // anything changed afterwards would not match it.
  LoopbackCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a key");
    // Versions count from zero, so 2 means X.509 v3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("tallymere test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    detail::extension_add(cert, NID_basic_constraints, "critical,CA:TRUE");
    detail::extension_add(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    detail::extension_add(cert, NID_subject_alt_name, "IP:127.0.0.1");
    X509_sign(cert, key, EVP_sha256());
    cert_pem = detail::pem_of([&](BIO* b) { PEM_write_bio_X509(b, cert); });
    key_pem = detail::pem_of(
        [&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    // Both PEM strings already hold their own copies, so the OpenSSL objects can be freed here.
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// Members are built in declaration order, so the temp folder and certificate exist before the
// constructor body writes the PEM files that the server reads by path; on destruction the server
// goes before the folder.
class TlsLoopbackServer {
 public:
  TlsLoopbackServer() {
    file_write_atomic(dir_ / "cert.pem", cert_.cert_pem);
    file_write_atomic(dir_ / "key.pem", cert_.key_pem);
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(),
                                                   (dir_ / "key.pem").c_str());
  }
  // The server is only stopped when start() ran; stop() makes listen_after_bind return, so the
  // join does not wait forever.
  ~TlsLoopbackServer() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  // Handlers are registered through the plain Server interface.
  httplib::Server& server() { return *server_; }
  void start() {
    // The system picks a free port on loopback; until start() runs, port_ stays 0 and url() names
    // port 0.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits until the listening thread reports it is running, so a request made right after
    // start() finds the server accepting.
    test::eventually([this] { return server_->is_running(); });
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::string& ca_pem() const { return cert_.cert_pem; }

 private:
  TempDir dir_;
  LoopbackCertificate cert_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tally::test
