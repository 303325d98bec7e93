// The song mail: one audio file sent as an attachment through the program's SMTP relay.
#pragma once

#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "core/outcome.hpp"

namespace kir::commands {

struct EnviarMusicaArgs {
  std::string smtp_password;
  uint16_t smtp_port = 0;
  std::string to_email;
  std::string subject;
  std::string body;
  std::string attachment_path;
  std::string attachment_filename;
};

// The relay and the account that sends, fixed when the host is built; the extra root is set in
// test builds only.
struct MailSettings {
  std::string relay_host;
  std::string sender_mailbox;
  std::string test_ca_file;
};

// Reads the payload: an object with the seven keys, or an array of the seven values in order.
// The rejection texts name the types found, never the values: the payload holds the relay
// password. Throws DecodeError.
EnviarMusicaArgs decode_mail_args(const json& value);

// The content type of an attachment: "audio/mp4" for a path ending in ".m4a" (any case), else
// "audio/mpeg".
std::string attachment_content_type(const std::string& path);

// A recipient as a bare address or a display name with the address in angle brackets: the
// address, or throws std::invalid_argument with the fault.
std::string recipient_address(const std::string& to_email);

// A text for a mail header: line breaks become blanks, so that no text can add a header; a text
// that is not plain ASCII is encoded as one UTF-8 word ("=?utf-8?b?...?=").
std::string header_text(const std::string& text);

// The To header's value: a bare address as given; a display name kept as it stands when it is
// plain words of ASCII letters, digits and blanks, written as a quoted string when it holds other
// ASCII marks (a comma, quotes), and as RFC 2047 encoded words when it is not plain ASCII. A
// display name already in double quotes is taken without them.
std::string to_header(const std::string& to_email);

// The attachment's two header values for a file name: "Content-Type" (the content type with a
// `name` parameter) and "Content-Disposition" ("attachment" with `filename`). A plain ASCII name
// is one quoted parameter; any other name is given twice: RFC 2231 (`filename*0*=UTF-8''...`, in
// sections) and, for readers without it, RFC 2047 encoded words in the plain parameter.
struct AttachmentHeaders {
  std::string content_type;
  std::string content_disposition;
};
AttachmentHeaders attachment_headers(const std::string& content_type, const std::string& filename);

// Sends the mail; null once the relay accepted it, else one error text. Never throws.
Outcome enviar_musica_mail(const EnviarMusicaArgs& args, const MailSettings& settings);

}  // namespace kir::commands
