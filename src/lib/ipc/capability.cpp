#include "ipc/capability.hpp"

#include <set>

#include "ipc/url.hpp"

namespace kir {
namespace {

using OpSet = std::set<std::string, std::less<>>;

// The operations each bridge offers the page. Creating folders is not among the file system's:
// the command ensure_dir does that.
const OpSet& allowed_ops(const std::string& channel) {
  static const OpSet store = {"load", "get",    "set",     "has",    "delete", "clear", "reset",
                              "keys", "values", "entries", "length", "reload", "save"};
  static const OpSet dialog = {"open", "save", "message", "ask"};
  static const OpSet http = {"fetch", "read_body", "cancel", "cancel_body"};
  static const OpSet fs = {
      "read_dir",        "stat",     "read_file", "read_text_file", "write_file",
      "write_text_file", "create",   "exists",    "copy_file",      "rename",
      "remove",          "truncate", "paths"};
  static const OpSet sql = {"load", "execute", "select", "transaction", "close"};
  static const OpSet opener = {"open_path", "open_url", "reveal"};
  static const OpSet app = {"config"};
  static const OpSet none;
  if (channel == "store") return store;
  if (channel == "dialog") return dialog;
  if (channel == "http") return http;
  if (channel == "fs") return fs;
  if (channel == "sql") return sql;
  if (channel == "opener") return opener;
  if (channel == "app") return app;
  return none;
}

}  // namespace

Capability::Capability(const Settings& settings) {
  auto origin = parse_url(settings.server_origin);
  if (!origin) return;
  scheme_ = origin->scheme;
  host_ = origin->host;
  port_ = origin->port;
  origin_usable_ = scheme_ == "https" || (scheme_ == "http" && is_loopback_host(host_));
}

bool Capability::is_server_url(const std::string& url) const {
  if (!origin_usable_) return false;
  auto parsed = parse_url(url);
  return parsed && parsed->scheme == scheme_ && parsed->host == host_ && parsed->port == port_;
}

bool Capability::is_openable_url(const std::string& url) {
  auto scheme = url_scheme(url);
  return scheme &&
         (*scheme == "mailto" || *scheme == "tel" || *scheme == "http" || *scheme == "https");
}

std::optional<std::string> Capability::check(const std::string& channel,
                                             const json& operation) const {
  if (!operation.is_object() || !operation.contains("op") || !operation["op"].is_string()) {
    return "operación sin nombre en el canal " + channel;
  }
  const std::string op = operation["op"].get<std::string>();
  if (!allowed_ops(channel).contains(op)) {
    return channel + "." + op + " no está permitido";
  }
  if (channel == "http" && op == "fetch") {
    const json& url = operation.value("url", json());
    if (!url.is_string() || !is_server_url(url.get<std::string>())) {
      return "http.fetch no está permitido para esa dirección: solo el origen del servidor";
    }
  }
  if (channel == "opener" && op == "open_url") {
    const json& url = operation.value("url", json());
    if (!url.is_string() || !is_openable_url(url.get<std::string>())) {
      return "opener.open_url no está permitido para esa dirección";
    }
  }
  return std::nullopt;
}

}  // namespace kir
