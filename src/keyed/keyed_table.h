// The six sources read over HTTPS with a key the user pasted. They differ only in data, so
// one fixed table of descriptors carries what is particular to each: its id and label, its
// credential slot, its endpoints by region, how the key is sent, the query it appends, and
// the operations that parse an answer and map the cached answer to a reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/cards.h"
#include "util/json.h"
#include "util/outcome.h"

namespace tally {

// What one request got back: the HTTP status and the body (null when it is not JSON or
// could not be read to its end).
struct KeyedAnswer {
  uint16_t status = 0;
  json body;
};

struct KeyedEndpoint {
  std::string_view region;  // "intl" or "cn"
  std::string_view host;    // "https://host" of the provider's API
  std::string_view path;
};

struct KeyedHeader {
  std::string_view name;
  std::string_view value;
};

struct KeyedSource {
  std::string_view id;
  std::string_view label;
  std::size_t slot;  // the credential slot the key lives in
  std::span<const KeyedEndpoint> endpoints;
  // An answer of the endpoint of the given region -> the cache value or an error text.
  Outcome (*parse)(const KeyedAnswer& answer, std::string_view region);
  // The cached value at `now_ms` -> the card's reading.
  SourceReading (*to_reading)(const json& value, double now_ms);
  std::span<const std::string_view> key_prefixes;  // a key must begin with one, when any
  std::string_view auth_header;                    // empty: "Authorization: Bearer {key}"
  std::span<const KeyedHeader> extra_headers;      // sent only with auth_header
  std::string (*query)(double now_ms);             // appended to every endpoint URL; may be null
  uint8_t source_index;
};

// The six rows in table order.
std::span<const KeyedSource> keyed_sources();

// The row read for a source number, or for a source id; nothing when there is none.
const KeyedSource* keyed_source_by_index(std::size_t source);
const KeyedSource* keyed_source_by_id(std::string_view id);

}  // namespace tally
