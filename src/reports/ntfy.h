// Phone copies of alerts: one JSON message published to a topic on the ntfy server that the
// user's ntfy app subscribes to. The topic works like a password (anyone who knows it can
// read the channel), so it never appears in a failure text, a log line or a report.
#pragma once

#include <string>
#include <string_view>

namespace tally {

// The ntfy server's base address, scheme and host only: the build setting
// TALLYMERE_NTFY_BASE_URL ("https://ntfy.sh" unless the build says otherwise). The phone
// block's subscribe links and QR codes name the same server.
std::string ntfy_base();
// Puts another base address in place (tests point it at a loopback server).
void ntfy_base_set(std::string base);

// A topic the server takes: not empty, only ASCII letters, digits, "-" and "_".
bool ntfy_topic_valid(std::string_view topic);

// Publishes {"message","title","topic"} to the base address with a 10-second limit. Answers
// "" when the server took it (a 2xx answer), else why not: "invalid topic" (nothing is
// sent), the client's failure text, or the status the server answered with. Redirects are
// not followed: a 3xx answer is a failure. Blocks the calling thread.
std::string ntfy_send(std::string_view topic, std::string_view title, std::string_view message);

}  // namespace tally
