/*
 * Turns the page's fetch operation, a JSON object, into a Request, or throws RequestError at the
 * first member that fails its check. parse_request runs one parser for each member and then tests
 * the rule that needs both the method and the body. The parsers look members up through member,
 * which makes a null count as absent, and report problems through refuse. Bodies in base64 are
 * decoded here, while a file part keeps only its path. No state outlives a call.
 */
#include "bridges/http_request.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "core/base64.hpp"

namespace kir::http {
namespace {

// Being noreturn, it lets the callers use the pointer or value they just tested without an else
// branch or a return after it.
[[noreturn]] void refuse(const std::string& text) {
  throw RequestError("http.fetch: " + text);
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter too: std::tolower is undefined for a negative char.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// RFC 9110 token: the characters a method or a header name may use.
bool is_token(std::string_view s) {
  // std::all_of is true for an empty range, so an empty name needs its own test.
  if (s.empty()) return false;
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

std::string trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Answers a pointer into object, valid only while that object lives unchanged. A member set to
// null gives nullptr just as a missing one does, so {"timeout": null} means no timeout was given.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// `what` only names the place in the error text. An empty string passes, so a caller that needs
// more checks it itself, as parse_part does for the path.
std::string text_member(const json& object, const char* key, const std::string& what) {
  const json* value = member(object, key);
  if (value == nullptr || !value->is_string()) refuse(what + " necesita el texto `" + key + "`");
  return value->get<std::string>();
}

// Only a missing or null member gives nullopt; an empty string is kept as a present text, and
// another type is refused instead of being ignored.
std::optional<std::string> optional_text(const json& object, const char* key,
                                         const std::string& what) {
  const json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) refuse("`" + std::string(key) + "` de " + what + " debe ser texto");
  return value->get<std::string>();
}

std::string decode_base64_member(const json& object, const std::string& what) {
  auto decoded = base64_decode(text_member(object, "base64", what));
  if (!decoded) refuse("`base64` de " + what + " no es base64 válido");
  return std::move(*decoded);
}

std::string parse_method(const json& operation) {
  const json* value = member(operation, "method");
  if (value == nullptr) return "GET";
  if (!value->is_string() || !is_token(value->get<std::string>())) {
    refuse("método no válido");
  }
  std::string method = value->get<std::string>();
  // The usual methods are sent in capitals whatever case the caller wrote them in.
  static constexpr std::array<std::string_view, 7> normalised = {
      "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT"};
  // parse_request compares the method with "GET" and "HEAD" by exact case, which works because
  // "get" has already become "GET" here.
  for (std::string_view m : normalised) {
    if (iequals(method, m)) return std::string(m);
  }
  // Reached only by methods outside the list above. Other tokens keep the caller's case, so
  // "purge" stays "purge".
  if (iequals(method, "CONNECT") || iequals(method, "TRACE") || iequals(method, "TRACK")) {
    refuse("el método " + method + " no está permitido");
  }
  return method;
}

std::vector<std::pair<std::string, std::string>> parse_headers(const json& operation) {
  std::vector<std::pair<std::string, std::string>> headers;
  const json* value = member(operation, "headers");
  if (value == nullptr) return headers;
  if (!value->is_object()) refuse("`headers` debe ser un objeto de textos");
  for (const auto& [name, v] : value->items()) {
    if (!is_token(name)) refuse("nombre de cabecera no válido: " + name);
    if (!v.is_string()) refuse("el valor de la cabecera " + name + " debe ser texto");
    const std::string& text = v.get_ref<const std::string&>();
    // A line break or NUL would let a value add headers of its own to the request.
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      refuse("el valor de la cabecera " + name + " contiene un salto de línea");
    }
    // Trimming takes off spaces and tabs only, and the check above ran on the untrimmed text, so a
    // trailing line break is refused and not quietly removed.
    headers.emplace_back(name, trim(text));
  }
  return headers;
}

// The index counts from 0 and serves the error texts. The first non-null member of filePath,
// base64 and value decides the kind, so a part with both filePath and base64 is a file part.
MultipartPart parse_part(const json& part, size_t index) {
  const std::string what = "la parte " + std::to_string(index) + " del cuerpo multipart";
  if (!part.is_object()) refuse(what + " debe ser un objeto");
  MultipartPart out;
  out.name = text_member(part, "name", what);
  out.filename = optional_text(part, "filename", what);
  out.content_type = optional_text(part, "contentType", what);
  // The explicit length 3 keeps the NUL in the set; built from the literal alone, the string would
  // end before it.
  if (out.content_type &&
      out.content_type->find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    refuse("`contentType` de " + what + " contiene un salto de línea");
  }
  if (member(part, "filePath") != nullptr) {
    out.kind = MultipartPart::Kind::file;
    out.file_path = text_member(part, "filePath", what);
    // Only an empty path is refused here; the file is not opened, so a missing one goes unnoticed
    // at this point.
    if (out.file_path.empty()) refuse(what + " tiene una ruta vacía");
  } else if (member(part, "base64") != nullptr) {
    out.kind = MultipartPart::Kind::bytes;
    out.data = decode_base64_member(part, what);
    // The filename is optional for the other two kinds but required for bytes.
    if (!out.filename) refuse(what + " necesita el texto `filename`");
  } else {
    out.kind = MultipartPart::Kind::value;
    out.data = text_member(part, "value", what);
  }
  return out;
}

// Without a body the kind stays none, which parse_request reads as nothing to send.
RequestBody parse_body(const json& operation) {
  RequestBody body;
  const json* value = member(operation, "body");
  if (value == nullptr) return body;
  if (!value->is_object()) refuse("`body` debe ser un objeto con `kind`");
  const std::string kind = text_member(*value, "kind", "el cuerpo");
  if (kind == "json") {
    body.kind = RequestBody::Kind::json;
    const json* v = member(*value, "value");
    // A missing or null value is sent as the JSON text null. The dump is compact, and the replace
    // handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw an
    // exception other than RequestError.
    body.data = v == nullptr ? "null" : v->dump(-1, ' ', false, json::error_handler_t::replace);
  } else if (kind == "text") {
    body.kind = RequestBody::Kind::text;
    body.data = text_member(*value, "text", "el cuerpo de texto");
  } else if (kind == "bytes") {
    body.kind = RequestBody::Kind::bytes;
    body.data = decode_base64_member(*value, "el cuerpo binario");
  } else if (kind == "multipart") {
    body.kind = RequestBody::Kind::multipart;
    const json* parts = member(*value, "parts");
    if (parts == nullptr || !parts->is_array()) refuse("el cuerpo multipart necesita `parts`");
    for (size_t i = 0; i < parts->size(); ++i) body.parts.push_back(parse_part((*parts)[i], i));
  } else {
    refuse("tipo de cuerpo desconocido: " + kind);
  }
  return body;
}

// Answers 0 for an absent member, so an explicit 0 means the same as leaving it out. Fractions are
// rounded: 0.4 gives 1, since 0 would drop the limit, and 2.5 gives 3.
long parse_milliseconds(const json& operation, const char* key) {
  const json* value = member(operation, key);
  if (value == nullptr) return 0;
  if (!value->is_number()) refuse("`" + std::string(key) + "` debe ser un número de milisegundos");
  double ms = value->get<double>();
  // Tested before the rounding, because std::llround has no defined result for NaN or infinity.
  if (!std::isfinite(ms) || ms < 0 || ms > 1e12) {
    refuse("`" + std::string(key) + "` fuera de rango");
  }
  // A positive fraction of a millisecond still sets a limit.
  return ms > 0 && ms < 1 ? 1 : static_cast<long>(std::llround(ms));
}

// Here 0 stands for an absent limit, so an explicit 0 is refused and cannot be mistaken for "no
// limit".
uint64_t parse_byte_count(const json& operation, const char* key) {
  const json* value = member(operation, key);
  if (value == nullptr) return 0;
  if (!value->is_number()) refuse("`" + std::string(key) + "` debe ser un número de bytes");
  double bytes = value->get<double>();
  // The upper bound is 2^53; up to it a double holds every whole number exactly, so the cast below
  // loses nothing. 1e3 is accepted as 1000, 1.5 is refused.
  if (!std::isfinite(bytes) || bytes < 1 || bytes > 9007199254740992.0 ||
      bytes != std::floor(bytes)) {
    refuse("`" + std::string(key) + "` debe ser un número entero de bytes mayor que 0");
  }
  return static_cast<uint64_t>(bytes);
}

}  // namespace

Request parse_request(const json& operation) {
  Request request;
  request.url = text_member(operation, "url", "la petición");
  request.method = parse_method(operation);
  request.headers = parse_headers(operation);
  request.body = parse_body(operation);
  request.connect_timeout_ms = parse_milliseconds(operation, "connectTimeout");
  request.timeout_ms = parse_milliseconds(operation, "timeout");
  request.max_body_bytes = parse_byte_count(operation, "maxBodyBytes");
  // Tests the kind and not the data, so a text body holding an empty string still counts as a
  // body.
  if (request.body.kind != RequestBody::Kind::none &&
      (request.method == "GET" || request.method == "HEAD")) {
    refuse("una petición " + request.method + " no lleva cuerpo");
  }
  return request;
}

bool has_header(const Request& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const auto& h) { return iequals(h.first, name); });
}

}  // namespace kir::http
