// Sends one song by mail through the relay: implicit TLS from the first byte, the relay's
// certificate checked for its name against the trusted roots, login by PLAIN or LOGIN only.
#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "bridges/http_tls.hpp"
#include "commands/mail.hpp"
#include "core/files.hpp"

namespace kir::commands {

namespace {

constexpr long kNetworkSeconds = 60;

struct CurlDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

void append(ListPtr& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw std::runtime_error("sin memoria para las cabeceras");
  list.release();
  list.reset(grown);
}

bool is_seven_bit(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80 || c == 0) return false;
  }
  return true;
}

// A relay host name: letters, digits, hyphens and dots only.
bool valid_host(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host) {
    if (!(std::isalnum(c) || c == '-' || c == '.')) return false;
  }
  return true;
}

// The current time as a mail's Date header writes it, in UTC.
std::string mail_date() {
  using namespace std::chrono;
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %d %02ld:%02ld:%02ld +0000",
                kDays[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

// Line ends as the mail needs them.
std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

Outcome send(const EnviarMusicaArgs& args, const MailSettings& settings) {
  files::Result<std::string> read = files::read_whole(args.attachment_path);
  if (!read.ok()) return Outcome::failure("No se pudo leer el archivo: " + read.error.text());
  const std::string& bytes = *read.value;
  const std::string type = attachment_content_type(args.attachment_path);

  std::string sender;
  try {
    sender = recipient_address(settings.sender_mailbox);
  } catch (const std::invalid_argument& e) {
    return Outcome::failure(std::string("From invalido: ") + e.what());
  }
  std::string recipient;
  try {
    recipient = recipient_address(args.to_email);
  } catch (const std::invalid_argument& e) {
    return Outcome::failure(std::string("Destinatario invalido: ") + e.what());
  }
  if (!valid_host(settings.relay_host))
    return Outcome::failure("TLS parameters error: invalid DNS name");

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Outcome::failure("SMTP relay error: no se pudo crear el cliente");
  CURL* e = curl.get();

  ListPtr headers;
  ListPtr file_headers;
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(e));
  try {
    if (!mime) throw std::runtime_error("no se pudo crear el mensaje");
    append(headers, "Date: " + mail_date());
    append(headers, "From: \"Kir Tavelin\" <" + sender + ">");
    append(headers, "To: " + to_header(args.to_email));
    append(headers, "Subject: " + header_text(args.subject));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    const std::string body = crlf(args.body);
    curl_mime_data(text, body.data(), body.size());
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, is_seven_bit(body) ? "7bit" : "quoted-printable");
    curl_mimepart* file = curl_mime_addpart(mime.get());
    curl_mime_data(file, bytes.data(), bytes.size());
    if (curl_mime_type(file, type.c_str()) != CURLE_OK)
      return Outcome::failure("Content-type invalido: " + type);
    // The part's own headers carry the type with the file name, encoded as the mail standards say
    // for a name that is not plain ASCII. The library writes its own type instead of a header
    // "Content-Type" of the part, and takes that header's value only when the part has no type.
    curl_mime_type(file, nullptr);
    const AttachmentHeaders named = attachment_headers(type, args.attachment_filename);
    append(file_headers, "Content-Type: " + named.content_type);
    append(file_headers, "Content-Disposition: " + named.content_disposition);
    if (curl_mime_headers(file, file_headers.get(), 0) != CURLE_OK)
      throw std::runtime_error("no se pudieron poner las cabeceras del adjunto");
    curl_mime_encoder(file, "base64");
  } catch (const std::exception& ex) {
    return Outcome::failure(std::string("Error armando mail: ") + ex.what());
  }

  ListPtr recipients;
  append(recipients, "<" + recipient + ">");
  const std::string from = "<" + sender + ">";
  // The URL's path is the name the client greets with.
  const std::string url =
      "smtps://" + settings.relay_host + ":" + std::to_string(args.smtp_port) + "/[127.0.0.1]";
  const std::string roots = http::trusted_roots(settings.test_ca_file);
  curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
  char message[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtps");
  curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!roots.empty()) curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(e, CURLOPT_USERNAME, sender.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, args.smtp_password.c_str());
  curl_easy_setopt(e, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  curl_easy_setopt(e, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kNetworkSeconds);
  curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, kNetworkSeconds);
  // No byte moving for 60 s in either direction ends the send; the send as a whole has no limit.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kNetworkSeconds);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, message);

  CURLcode code = curl_easy_perform(e);
  if (code != CURLE_OK) {
    std::string detail = curl_easy_strerror(code);
    if (message[0] != '\0') detail += ": " + std::string(message);
    return Outcome::failure("Envio SMTP fallo: " + detail);
  }
  return Outcome::success(nullptr);
}

}  // namespace

Outcome enviar_musica_mail(const EnviarMusicaArgs& args, const MailSettings& settings) {
  try {
    return send(args, settings);
  } catch (const std::exception& e) {
    return Outcome::failure(std::string("Task panicked: ") + e.what());
  } catch (...) {
    return Outcome::failure("Task panicked: error desconocido");
  }
}

}  // namespace kir::commands
