// Checks one message of the page's channel as text, before the host reads any value of it: the
// JSON reader's verdict, the nesting limit, and the types of the envelope's members. A refused
// message is answered "mensaje rechazado" and changes nothing; the host goes on.
#pragma once

#include <string>

#include "core/json.hpp"

namespace kir {

inline constexpr const char* kMessageRefused = "mensaje rechazado";

// The envelope of a message: the window's page sends {id, nonce, channel, payload}, the headless
// host's tests {id, channel, payload}.
enum class Envelope { window, headless };

struct CheckedMessage {
  bool ok = false;
  std::string reason;  // why it was refused, for the log; the page is only told kMessageRefused
  json id;             // the request's id (any value; null when missing or unreadable)
  std::string nonce;   // window
  std::string channel;
  json payload;
};

// Checks `text` (taken by value: lone surrogate escapes are mended in it, see core/json_parse).
// A member beyond the envelope's is ignored. The id is kept whenever the text could be read, so
// that even a refusal can be answered to its request.
CheckedMessage check_message(std::string text, Envelope envelope);

}  // namespace kir
