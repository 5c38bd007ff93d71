#include "readers/antigravity/antigravity_rpc.h"

#include <future>
#include <memory>
#include <system_error>

#include "platform/thread.h"
#include "util/http.h"

namespace tally {

Outcome antigravity_rpc_call(const AntigravityClient& client, std::string_view scheme,
                             uint16_t port, std::string_view method, const std::string& token) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::string(scheme) + "://127.0.0.1:" + std::to_string(port) +
                "/exa.language_server_pb.LanguageServerService/" + std::string(method);
  request.headers = {{"Content-Type", "application/json"},
                     {"Connect-Protocol-Version", "1"},
                     {"X-Codeium-Csrf-Token", token}};
  request.body = "{}";
  request.timeout = client.timeout;
  request.use_proxy = false;
  request.verify_peer = false;
  HttpResult result = http_send(request);
  if (!result.ok()) return Outcome::failure("connect failed");
  const long status = result.response->status;
  if (status < 200 || status > 299) return Outcome::failure("HTTP " + std::to_string(status));
  auto parsed = json_parse(result.response->body);
  if (!parsed) return Outcome::failure("invalid JSON");
  return Outcome::answer(std::move(*parsed));
}

json antigravity_answer_merge(json status, const json& quota) {
  json summary = nullptr;
  if (quota.is_object()) {
    if (auto it = quota.find("response"); it != quota.end()) summary = *it;
  }
  status["quotaSummary"] = std::move(summary);
  return status;
}

std::optional<json> antigravity_port_ask(const AntigravityClient& client, std::string_view scheme,
                                         uint16_t port, const std::string& token) {
  // The quota request runs on a thread of its own while this one asks for the user status.
  auto quota_task = std::make_shared<std::packaged_task<Outcome()>>(
      [client, scheme = std::string(scheme), port, token] {
        return antigravity_rpc_call(client, scheme, port, kRetrieveUserQuotaSummary, token);
      });
  std::future<Outcome> quota_done = quota_task->get_future();
  try {
    platform::thread_detached_start([quota_task] { (*quota_task)(); });
  } catch (const std::system_error&) {
    (*quota_task)();  // no thread to spare: one after the other
  }
  Outcome status = antigravity_rpc_call(client, scheme, port, kGetUserStatus, token);
  Outcome quota = quota_done.get();
  // An answer that is not an object holds no user status to show.
  if (!status.value || !status.value->is_object() || !quota.value) return std::nullopt;
  return antigravity_answer_merge(std::move(*status.value), *quota.value);
}

}  // namespace tally
