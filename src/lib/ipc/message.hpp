// Checks one message of the page's channel as text, before the host reads any value of it: its
// size and the number of values it holds, the JSON reader's verdict, the nesting limit, and the
// types of the envelope's members. A refused message is answered "mensaje rechazado" and changes
// nothing; the host goes on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kir {

inline constexpr const char* kMessageRefused = "mensaje rechazado";

// The largest message read (512 MiB). The largest real requests are a database file written
// back as base64 (a downloaded catalogue, a restored "app.db": tens of megabytes) and a legacy
// import's table in one transaction; a larger text is refused before it is parsed, and the
// headless host does not even keep it.
inline constexpr size_t kMaxMessageBytes = size_t(512) << 20;

// The most values (numbers, texts, literals, arrays, objects, and each key of an object) one
// message may hold: 8 Mi. Parsed, every value takes 16 bytes or more, so a message of small
// values costs many times its text (50 million zeros, 100 MB of text, took 3.5 GB); a legacy
// import's transaction of 100,000 rows of 20 columns holds about 2.6 million.
inline constexpr size_t kMaxMessageValues = size_t(8) << 20;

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
// A member beyond the envelope's is ignored. The id is kept whenever it can be read, even from a
// message refused unparsed, so that a refusal can be answered to its request. Memory that runs
// out while the message is read refuses it; nothing is thrown.
CheckedMessage check_message(std::string text, Envelope envelope);

// The refusal of a message longer than kMaxMessageBytes, of which `head` is the text or its
// beginning (its id is read from there).
CheckedMessage refuse_too_long(std::string_view head);

// The top-level "id" of a message's text, read alone without parsing the rest (null when it is
// not there, not complete in `text`, or not valid JSON).
json message_id(std::string_view text);

}  // namespace kir
