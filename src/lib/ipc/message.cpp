#include "ipc/message.hpp"

#include <new>
#include <optional>

#include "core/json_parse.hpp"

namespace kir {
namespace {

CheckedMessage refuse(CheckedMessage message, std::string reason) {
  message.ok = false;
  message.reason = std::move(reason);
  message.channel.clear();
  message.nonce.clear();
  message.payload = nullptr;
  return message;
}

// One walk over a message's text, outside its strings, without building anything: how many
// values it holds (every array and object opening, every "," and ":" stand for one more) and
// where its top-level "id" value lies.
struct Shape {
  size_t values = 1;
  std::optional<std::string_view> id;
};

Shape shape_of(std::string_view text, size_t stop_after_values) {
  Shape shape;
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  size_t string_start = 0;
  // At depth 1: the last key read, and where the value after it begins.
  std::string_view key;
  bool expecting_key = false;
  std::optional<size_t> id_start;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
        if (depth == 1 && expecting_key) key = text.substr(string_start, i - string_start);
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        string_start = i + 1;
        break;
      case '{':
      case '[':
        ++shape.values;
        ++depth;
        if (depth == 1) expecting_key = c == '{';
        break;
      case '}':
      case ']':
        if (depth == 1 && id_start && !shape.id) shape.id = text.substr(*id_start, i - *id_start);
        if (depth > 0) --depth;
        break;
      case ',':
        ++shape.values;
        if (depth == 1) {
          if (id_start && !shape.id) shape.id = text.substr(*id_start, i - *id_start);
          expecting_key = true;
        }
        break;
      case ':':
        ++shape.values;
        if (depth == 1 && expecting_key) {
          expecting_key = false;
          if (key == "id" && !id_start && !shape.id) id_start = i + 1;
        }
        break;
      default:
        break;
    }
    if (shape.values > stop_after_values && shape.id) break;
  }
  return shape;
}

json id_of(std::optional<std::string_view> text) {
  if (!text) return nullptr;
  JsonParse parsed = parse_json_bounded(*text);
  return parsed.problem == JsonParse::Problem::none ? std::move(parsed.value) : json(nullptr);
}

// The longest id text kept for a refusal.
constexpr size_t kLongestId = 1024;

std::string megabytes(size_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

json message_id(std::string_view text) {
  try {
    return id_of(shape_of(text, 0).id);
  } catch (const std::exception&) {
    return nullptr;
  }
}

CheckedMessage refuse_too_long(std::string_view head) {
  CheckedMessage message;
  message.id = message_id(head);
  return refuse(std::move(message), "pasa de " + megabytes(kMaxMessageBytes));
}

CheckedMessage check_message(std::string text, Envelope envelope) {
  if (text.size() > kMaxMessageBytes) return refuse_too_long(text);
  CheckedMessage message;
  // The id's text, kept apart from the text, which is let go once it is parsed, to answer a
  // refusal made after that (an id is a short value; a longer one is not kept).
  std::string id_text;
  auto kept_id = [&id_text] {
    return id_of(id_text.empty() ? std::nullopt : std::optional<std::string_view>(id_text));
  };
  try {
    // Counted before the text is parsed: past the limit, only its id is read.
    Shape shape = shape_of(text, kMaxMessageValues);
    if (shape.values > kMaxMessageValues) {
      message.id = id_of(shape.id);
      return refuse(std::move(message),
                    "tiene más de " + std::to_string(kMaxMessageValues) + " valores");
    }
    if (shape.id && shape.id->size() <= kLongestId) id_text = *shape.id;
    mend_lone_surrogates(text);
    // The envelope is one level; what it carries gets the whole limit.
    JsonParse parsed = parse_json_bounded(text, kMaxJsonNesting + 1);
    std::string().swap(text);
    if (parsed.problem == JsonParse::Problem::syntax) {
      return refuse(std::move(message), "no es JSON (" + parsed.detail + ")");
    }
    if (parsed.problem == JsonParse::Problem::too_deep) {
      message.id = kept_id();
      return refuse(std::move(message),
                    "anidado a más de " + std::to_string(kMaxJsonNesting) + " niveles");
    }
    json& request = parsed.value;
    if (!request.is_object()) return refuse(std::move(message), "no es un objeto");
    if (auto id = request.find("id"); id != request.end()) message.id = std::move(*id);
    if (envelope == Envelope::window) {
      auto nonce = request.find("nonce");
      if (nonce == request.end() || !nonce->is_string()) {
        return refuse(std::move(message), "\"nonce\" no es un texto");
      }
      message.nonce = std::move(nonce->get_ref<std::string&>());
    }
    auto channel = request.find("channel");
    if (channel == request.end() || !channel->is_string()) {
      return refuse(std::move(message), "\"channel\" no es un texto");
    }
    auto payload = request.find("payload");
    if (payload == request.end()) return refuse(std::move(message), "falta \"payload\"");
    message.channel = std::move(channel->get_ref<std::string&>());
    message.payload = std::move(*payload);
    message.ok = true;
    return message;
  } catch (const std::bad_alloc&) {
    // What was read is let go before the refusal is made.
    std::string().swap(text);
    message = CheckedMessage();
    try {
      message.id = kept_id();
      message.reason = "no hubo memoria para leerlo";
    } catch (const std::bad_alloc&) {
      message.id = nullptr;
    }
    return message;
  }
}

}  // namespace kir
