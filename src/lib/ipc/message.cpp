#include "ipc/message.hpp"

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

}  // namespace

CheckedMessage check_message(std::string text, Envelope envelope) {
  CheckedMessage message;
  mend_lone_surrogates(text);
  // The envelope is one level; what it carries gets the whole limit.
  JsonParse parsed = parse_json_bounded(text, kMaxJsonNesting + 1);
  if (parsed.problem == JsonParse::Problem::syntax) {
    return refuse(std::move(message), "no es JSON (" + parsed.detail + ")");
  }
  json& request = parsed.value;
  if (!request.is_object()) return refuse(std::move(message), "no es un objeto");
  if (auto id = request.find("id"); id != request.end()) message.id = std::move(*id);
  if (parsed.problem == JsonParse::Problem::too_deep) {
    return refuse(std::move(message),
                  "anidado a más de " + std::to_string(kMaxJsonNesting) + " niveles");
  }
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
}

}  // namespace kir
