// The song mail command: the payload's decoding never shows the values it refuses (the relay
// password travels in it), the message's text rules, and the checks made before connecting.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commands/mail.hpp"
#include "commands/table.hpp"

using kir::json;
using namespace kir::commands;

namespace {

// Doubles as a search needle: it is planted in the payload, and the refusal test then looks for it
// in the error text.
const char* kSecret = "clave-secreta-465";

// A complete payload with each field of the right type. Tests change or erase one key of a copy,
// so a refusal can be traced to that key.
json payload() {
  return json{{"smtp_password", kSecret},
              {"smtp_port", 465},
              {"to_email", "bruno@kirelda.test"},
              {"subject", "Kir Tavelin: Vals"},
              {"body", "hola"},
              {"attachment_path", "/no/existe/Vals.mp3"},
              {"attachment_filename", "Vals.mp3"}};
}

// Goes through the command table and wraps the value under "payload", so decoding errors come back
// in the Outcome with their full prefix instead of being thrown into the test.
kir::Outcome run_mail(const json& value, const kir::Settings& settings = {}) {
  const Command* command = find_command("enviar_musica_mail");
  EXPECT_NE(command, nullptr);
  EXPECT_TRUE(command->asynchronous);
  return run_command(*command, json{{"payload", value}}, settings);
}

TEST(MailCommand, RefusesBadPayloadsWithoutShowingTheirValues) {
  struct Case {
    const char* name;
    json value;
    std::string error;
  };
  json far = payload();
  // A u16 ends at 65535, so 70000 is a well-formed integer that fails on range, not on type.
  far["smtp_port"] = 70000;
  json text_port = payload();
  // The secret sits in the wrong field here: a type error that quoted the offending value would
  // reveal it.
  text_port["smtp_port"] = kSecret;
  json number_password = payload();
  // This number does not contain kSecret, so here the exact error text, not the search below,
  // shows that the value is not echoed.
  number_password["smtp_password"] = 123456;
  json missing = payload();
  missing.erase("subject");
  const std::string prefix = "invalid args `payload` for command `enviar_musica_mail`: ";
  const Case cases[] = {
      {"port 70000", far, prefix + "invalid value: integer out of range, expected u16"},
      {"text port", text_port, prefix + "invalid type: string, expected u16"},
      {"number password", number_password, prefix + "invalid type: integer, expected a string"},
      {"missing key", missing, prefix + "missing field `subject`"},
      {"short array", json::array({kSecret, 465}),
       prefix + "invalid length 2, expected struct EnviarMusicaArgs with 7 elements"},
  };
  for (const Case& c : cases) {
    kir::Outcome outcome = run_mail(c.value);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(outcome.error, c.error) << c.name;
    EXPECT_EQ(outcome.error.find(kSecret), std::string::npos) << c.name;
  }
}

TEST(MailCommand, ReadsTheArrayFormInOrder) {
  // Array elements are matched by position. The port is second and the file name last, and
  // "/p.m4a" differs from "p.m4a", so swapping the last two would fail the test.
  json value = json::array({kSecret, 2525, "a@b.c", "s", "b", "/p.m4a", "p.m4a"});
  EnviarMusicaArgs args = decode_mail_args(value);
  EXPECT_EQ(args.smtp_port, 2525);
  EXPECT_EQ(args.attachment_filename, "p.m4a");
}

TEST(MailCommand, MissingFileIsRefusedBeforeConnecting) {
  // A listening socket that counts connections: none may arrive.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero from the initialiser, so the system picks a free one; getsockname then
  // reads it back for the payload.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  json value = payload();
  // The socket address holds the port in network byte order, while the payload carries a plain
  // integer.
  value["smtp_port"] = ntohs(address.sin_port);
  kir::Settings settings;
  settings.smtp_relay_host = "localhost";
  settings.smtp_sender = "envios@kirtavelin.test";
  kir::Outcome outcome = run_mail(value, settings);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "No se pudo leer el archivo: No such file or directory (os error 2)");
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener, &ready);
  // Waits 100000 microseconds, a tenth of a second. A pending connection makes a listening socket
  // readable even without accept, so select returning 0 means that none arrived in that time.
  timeval wait{0, 100000};
  EXPECT_EQ(select(listener + 1, &ready, nullptr, nullptr, &wait), 0);
  close(listener);
}

TEST(MailCommand, TextRules) {
  // Only the last extension counts, in either case: "a.m4a.mp3" is audio/mpeg. Anything but m4a,
  // even wav or no extension, gets audio/mpeg too.
  const std::pair<const char*, const char*> types[] = {
      {"/m/Vals.M4A", "audio/mp4"}, {"/m/a.m4a", "audio/mp4"}, {"/m/a.mp3", "audio/mpeg"},
      {"/m/a.wav", "audio/mpeg"},   {"/m/a", "audio/mpeg"},    {"/m/a.m4a.mp3", "audio/mpeg"}};
  for (const auto& [path, type] : types) EXPECT_EQ(attachment_content_type(path), type) << path;

  EXPECT_EQ(recipient_address("Bruno Siqueira <bruno@kirelda.test>"), "bruno@kirelda.test");
  EXPECT_EQ(recipient_address("bruno@kirelda.test"), "bruno@kirelda.test");
  // In order: no at sign, nothing before it, nothing after it, an unclosed bracket, a line break,
  // a space, and two at signs.
  for (const char* bad :
       {"bruno.kirelda.test", "@kirelda.test", "bruno@", "Bruno <bruno@kirelda.test",
        "a@b.c\r\nBcc: x@y.z", "a b@c.d", "a@b@c.d"}) {
    EXPECT_THROW(recipient_address(bad), std::invalid_argument) << bad;
  }

  // CR and LF each become one space, hence the two spaces; "Bcc:" stays inside the subject and
  // cannot start a header of its own.
  EXPECT_EQ(header_text("Kir Tavelin: Vals\r\nBcc: x@y.z"), "Kir Tavelin: Vals  Bcc: x@y.z");
  EXPECT_EQ(header_text("Kir Tavelin: Canción"), "=?utf-8?b?S2lyIFRhdmVsaW46IENhbmNpw7Nu?=");
  // A comma separates recipients, so a name holding one is quoted; a name already quoted is kept
  // as it is, a non-ASCII one is encoded without touching the address, and a blank one is dropped.
  const std::pair<std::string, std::string> to_cases[] = {
      {"bruno@kirelda.test", "bruno@kirelda.test"},
      {"Bruno Siqueira <bruno@kirelda.test>", "Bruno Siqueira <bruno@kirelda.test>"},
      {"Siqueira, Bruno <bruno@kirelda.test>", "\"Siqueira, Bruno\" <bruno@kirelda.test>"},
      {"\"Ana \\\"la profe\\\"\" <ana@kirelda.test>",
       "\"Ana \\\"la profe\\\"\" <ana@kirelda.test>"},
      {"José <jose@kirelda.test>", "=?utf-8?b?Sm9zw6k=?= <jose@kirelda.test>"},
      {" <jose@kirelda.test>", "<jose@kirelda.test>"},
  };
  for (const auto& [given, header] : to_cases) EXPECT_EQ(to_header(given), header) << given;
  EXPECT_EQ(attachment_headers("audio/mpeg", "Vals.mp3").content_disposition,
            "attachment; filename=\"Vals.mp3\"");
  EXPECT_EQ(attachment_headers("audio/mpeg", "Vals.mp3").content_type,
            "audio/mpeg; name=\"Vals.mp3\"");
  // A non-ASCII name is given twice, as an encoded word and as percent-encoded UTF-8, where ñ is
  // the bytes C3 B1. Each line break is followed by a space, which continues the same header.
  EXPECT_EQ(attachment_headers("audio/mpeg", "ñ.mp3").content_disposition,
            "attachment;\r\n filename=\"=?utf-8?b?w7EubXAz?=\";\r\n filename*0*=UTF-8''%C3%B1.mp3");
}

}  // namespace
