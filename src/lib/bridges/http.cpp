// The "http" bridge: requests to the server origin (the capability check has already refused
// every other address), answered head first, with the body read in chunks.
//
//   {op: "fetch", url, method?, headers?, body?, connectTimeout?, timeout?}
//       -> {rid, status, statusText, ok, url, headers}
//   {op: "read_body", rid}                 -> {data: base64, done}
//   {op: "cancel", rid} / {op: "cancel_body", rid} -> null
#include <cmath>

#include "bridges/bridges.hpp"
#include "bridges/http_client.hpp"

namespace kir {
namespace {

std::optional<uint64_t> request_id(const json& operation) {
  auto it = operation.find("rid");
  if (it == operation.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    return v >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(v)) : std::nullopt;
  }
  double v = it->get<double>();
  if (!(v >= 0) || v != std::floor(v) || v > 9007199254740992.0) return std::nullopt;
  return static_cast<uint64_t>(v);
}

class HttpBridge final : public Bridge {
 public:
  explicit HttpBridge(const Settings& settings) : client_(settings) {}

  void handle(const json& operation, Reply reply) override {
    const std::string op = operation.value("op", "");
    if (op == "fetch") {
      client_.fetch(operation, std::move(reply));
      return;
    }
    if (op == "read_body" || op == "cancel" || op == "cancel_body") {
      auto rid = request_id(operation);
      if (!rid) {
        reply(Outcome::failure("http." + op + " necesita el número `rid` de la petición"));
        return;
      }
      if (op == "read_body") {
        client_.read_body(*rid, std::move(reply));
      } else {
        client_.cancel(*rid, std::move(reply));
      }
      return;
    }
    reply(Outcome::failure("http." + op + " no existe"));
  }

  void shutdown() override { client_.shutdown(); }

 private:
  http::Client client_;
};

}  // namespace

std::unique_ptr<Bridge> make_http_bridge(const Settings& settings) {
  return std::make_unique<HttpBridge>(settings);
}

}  // namespace kir
