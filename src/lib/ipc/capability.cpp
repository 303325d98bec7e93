/*
 * Decides, from the channel and the operation's JSON alone, whether a request of the page may
 * reach its bridge. check looks the operation up in its channel's list, then puts further
 * conditions on fetched addresses, opened paths and opened URLs; the first failed test gives the
 * refusal's text. The constructor takes the server origin apart once, and is_server_url compares
 * against those parts. The two static helpers need no instance: one judges a URL's scheme, the
 * other strips a mail address down to a few fields.
 */
#include "ipc/capability.hpp"

#include <cctype>
#include <set>

#include "core/files.hpp"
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
      "remove",          "truncate", "paths",     "may_write"};
  static const OpSet sql = {"load", "execute", "select", "transaction", "copy", "close"};
  static const OpSet opener = {"open_path", "open_url", "reveal"};
  static const OpSet app = {"config"};
  // An unknown channel gets this empty set, so check refuses every operation on it.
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
  // An origin that does not parse leaves origin_usable_ false, and is_server_url then refuses
  // every address.
  if (!origin) return;
  scheme_ = origin->scheme;
  host_ = origin->host;
  port_ = origin->port;
  origin_usable_ = scheme_ == "https" || (scheme_ == "http" && is_loopback_host(host_));
}

bool Capability::is_server_url(const std::string& url) const {
  if (!origin_usable_) return false;
  auto parsed = parse_url(url);
  // Compared part by part, not as a text prefix: a longer host that merely begins with the
  // server's name does not match.
  return parsed && parsed->scheme == scheme_ && parsed->host == host_ && parsed->port == port_;
}

bool Capability::is_openable_url(const std::string& url) {
  auto scheme = url_scheme(url);
  return scheme &&
         (*scheme == "mailto" || *scheme == "tel" || *scheme == "http" || *scheme == "https");
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
  c = char(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A field name as the mail program reads it: percent escapes decoded, in lower case.
std::string field_name(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Decoded in one pass: "%41ttach" gives "Attach", lowered below to "attach", while "%2541"
    // gives "%41" and is not decoded again. A '%' without two hexadecimal digits after it stays as
    // it is.
    if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 &&
        hex_value(raw[i + 2]) >= 0) {
      out += char(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string Capability::with_mail_fields_only(const std::string& url) {
  auto scheme = url_scheme(url);
  if (!scheme || *scheme != "mailto") return url;
  std::string_view text(url);
  text = text.substr(0, text.find('#'));
  const size_t question = text.find('?');
  if (question == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, question));
  std::string_view rest = text.substr(question + 1);
  char separator = '?';
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    std::string_view field = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // The decoded name serves only for the comparison; a kept field is copied in its original
    // spelling, escapes included.
    const std::string name = field_name(field.substr(0, field.find('=')));
    if (name == "to" || name == "cc" || name == "subject" || name == "body") {
      // The first kept field takes '?', later ones '&', whatever was dropped before:
      // "mailto:a?attach=x&cc=b&body=c" becomes "mailto:a?cc=b&body=c". With no field kept, no '?'
      // is written.
      out += separator;
      out += field;
      separator = '&';
    }
  }
  return out;
}

std::optional<std::string> Capability::check(const std::string& channel,
                                             const json& operation) const {
  // The type tests come first because operator[] on a const json needs an object that holds the
  // key.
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
  if (channel == "opener" && op == "open_path") {
    const json& path = operation.value("path", json());
    if (!path.is_string() || !files::is_absolute(path.get_ref<const std::string&>())) {
      return "opener.open_path necesita una ruta absoluta";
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
