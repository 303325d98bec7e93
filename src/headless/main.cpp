// The headless host: the same bridges and commands as the program, without a window. It reads
// one request per line on standard input, {"id", "channel", "payload"}, and writes one answer per
// line on standard output, {"id", "ok": value} or {"id", "err": "text"}, in the order they end.
// The interface's tests talk to it, so that SQL, files, the store and the commands behave there
// exactly as in the program.
//
// Dialogs and the opener have no screen here: they answer from a script the test sets on the
// channel "script" ({op: "dialogs", answers: [...]}, each answer {ok: value} or {err: text}) and
// record what they were asked ({op: "opener_calls"} answers the opener operations so far).
//
// Large answers take the bulk path (ipc/bulk.hpp) in the pipe's own form: the answer line is
// {"id", "bulk": {"token", "kind"}}; the test then sends {"id", "channel": "bulk", "payload":
// {"token"}} and gets the line {"id", "bytes": LENGTH} followed by exactly LENGTH bytes of the
// body (or an {"id", "err"} line for an unknown, taken or lapsed token). With --bulk-fd N the
// bytes go to descriptor N instead (a pipe of their own, which the test reads straight into one
// buffer), in the order of their length lines. The script operation {op: "bulk_held"} answers
// {count, bytes} of the bodies still waiting, after freeing the lapsed.
//
// Options (for tests only): --data-dir DIR, --cache-dir DIR, --server-origin URL, --ca-file F,
// --smtp-relay-host HOST, --smtp-sender MAILBOX, --bulk-lifetime-ms N, --bulk-fd N, --machine-id ID
// (the computer's identity the page is given, in place of this system's; "" for a computer whose
// identity cannot be read).
#include <deque>
#include <iostream>
#if __has_include(<fcntl.h>)
#include <fcntl.h>
#endif
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/settings.hpp"
#include "ipc/bulk.hpp"
#include "ipc/host.hpp"
#include "ipc/message.hpp"
#include "ipc/page.hpp"

namespace {

std::mutex output_mutex;
// Where bulk bodies go: -1 for standard output, after their length line.
int bulk_fd = -1;

// Writes the whole text to a descriptor; false when it is closed.
bool write_all(int fd, const char* data, size_t size) {
#if __has_include(<unistd.h>)
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= size_t(written);
  }
  return true;
#else
  (void)fd, (void)data, (void)size;
  return false;
#endif
}

// Writes one framed answer, {"id":ID,"ok":...}, {"id":ID,"err":"..."} or {"id":ID,"bulk":...},
// and a line break.
void write_answer(const kir::json& id, kir::Outcome outcome, kir::BulkStore& bulk) {
  std::string line = kir::frame_answer_bulk(id, std::move(outcome), bulk);
  line.push_back('\n');
  std::lock_guard lock(output_mutex);
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
  std::cout.flush();
}

// Answers a "bulk" request: the body kept under the token, as a length line and the bytes.
void write_bulk_body(const kir::json& id, const kir::json& payload, kir::BulkStore& bulk) {
  auto token = payload.is_object() ? payload.find("token") : payload.end();
  std::optional<kir::BulkBody> body;
  if (token != payload.end() && token->is_string()) body = bulk.take(token->get<std::string>());
  if (!body) {
    write_answer(id, kir::Outcome::failure("la respuesta ya no está disponible"), bulk);
    return;
  }
  kir::json header = {{"id", id}, {"bytes", body->data.size()}};
  std::string line = header.dump() + "\n";
  std::lock_guard lock(output_mutex);
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
  if (bulk_fd >= 0) {
    std::cout.flush();
    if (!write_all(bulk_fd, body->data.data(), body->data.size())) {
      std::cerr << "[host] no se pudo escribir una respuesta en bloque" << std::endl;
    }
    return;
  }
  std::cout.write(body->data.data(), static_cast<std::streamsize>(body->data.size()));
  std::cout.flush();
}

// The dialogs answer from the script, in order; the opener records each call as the page's
// operation ({op, path} or {op, url}) and succeeds.
// The text member `key` of an object, or "" when there is none.
std::string text_member(const kir::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

class ScriptedPlatform final : public kir::Platform {
 public:
  void open_files(const kir::FileDialogRequest&, kir::PathsThen then) override {
    answer_paths("open", std::move(then));
  }
  void pick_folder(const kir::FileDialogRequest&, kir::PathsThen then) override {
    answer_paths("open", std::move(then));
  }
  void save_file(const kir::FileDialogRequest&, kir::PathsThen then) override {
    answer_paths("save", std::move(then));
  }
  void show_message(const kir::MessageRequest&, kir::DoneThen then) override {
    kir::json answer;
    if (auto error = next_answer("message", answer)) return then({error, false});
    then({std::nullopt, true});
  }
  void ask(const kir::MessageRequest&, kir::Then<bool> then) override {
    kir::json answer;
    if (auto error = next_answer("ask", answer)) return then({error, false});
    then({std::nullopt, answer.is_boolean() && answer.get<bool>()});
  }
  void open_url(const std::string& url, kir::DoneThen then) override {
    record({{"op", "open_url"}, {"url", url}}, std::move(then));
  }
  void open_path(const std::string& path, kir::DoneThen then) override {
    record({{"op", "open_path"}, {"path", path}}, std::move(then));
  }
  void reveal(const std::string& path, kir::DoneThen then) override {
    record({{"op", "reveal"}, {"path", path}}, std::move(then));
  }

  kir::Outcome script(const kir::json& operation) {
    std::lock_guard lock(mutex_);
    const std::string op = text_member(operation, "op");
    if (op == "dialogs") {
      auto answers = operation.is_object() ? operation.find("answers") : operation.end();
      if (answers == operation.end() || !answers->is_array()) {
        return kir::Outcome::failure("script.dialogs necesita una lista \"answers\"");
      }
      for (const auto& a : *answers) {
        if (!a.is_object() || (a.contains("err") && !a["err"].is_string())) {
          return kir::Outcome::failure("cada respuesta de script.dialogs es {ok} o {err: texto}");
        }
      }
      answers_.assign(answers->begin(), answers->end());
      return kir::Outcome::success();
    }
    if (op == "opener_calls") return kir::Outcome::success(kir::ordered_json(opener_calls_));
    return kir::Outcome::failure("unknown script operation " + op);
  }

 private:
  // The next scripted answer's value, or its error text.
  std::optional<std::string> next_answer(const char* dialog, kir::json& value) {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return std::string("no scripted answer for dialog ") + dialog;
    kir::json answer = answers_.front();
    answers_.pop_front();
    if (answer.contains("err")) return answer["err"].get<std::string>();
    value = answer.value("ok", kir::json());
    return std::nullopt;
  }

  // A path answers one path, a list several, anything else none (cancelled).
  void answer_paths(const char* dialog, kir::PathsThen then) {
    kir::json answer;
    if (auto error = next_answer(dialog, answer)) return then({error, {}});
    std::vector<std::string> paths;
    if (answer.is_string()) paths.push_back(answer.get<std::string>());
    if (answer.is_array()) {
      for (const auto& p : answer) {
        if (p.is_string()) paths.push_back(p.get<std::string>());
      }
    }
    then({std::nullopt, std::move(paths)});
  }

  void record(kir::json call, kir::DoneThen then) {
    {
      std::lock_guard lock(mutex_);
      opener_calls_.push_back(std::move(call));
    }
    then({std::nullopt, true});
  }

  std::mutex mutex_;
  std::deque<kir::json> answers_;
  kir::json opener_calls_ = kir::json::array();
};

// Standard input read line by line with a bounded buffer: a line longer than the channel's limit
// for one message, or one that memory cannot hold, keeps only its beginning (where its id is) and
// is read on to its end without being kept, so that no line, however long, takes more memory than
// the limit or ends the host.
class LineReader {
 public:
  enum class Read { line, too_long, no_memory, end };

  Read next(std::string& line) {
    line.clear();
    Read kept = Read::line;
    for (;;) {
      if (at_ == size_ && !fill()) {
        if (line.empty() && kept == Read::line) return Read::end;
        return kept;
      }
      const char* start = buffer_.data() + at_;
      const char* feed = static_cast<const char*>(std::memchr(start, '\n', size_ - at_));
      const size_t count = feed ? size_t(feed - start) : size_ - at_;
      if (kept == Read::line) {
        if (line.size() + count > kir::kMaxMessageBytes) {
          kept = Read::too_long;
          keep_head(line, start, count);
        } else {
          try {
            line.append(start, count);
          } catch (const std::bad_alloc&) {
            kept = Read::no_memory;
            keep_head(line, start, count);
          }
        }
      }
      at_ += count;
      if (feed) {
        ++at_;
        return kept;
      }
    }
  }

 private:
  // What is kept of a line too long to read: its id stands at its beginning.
  static constexpr size_t kKeptHead = size_t(64) << 10;

  // Keeps the first kKeptHead bytes of what was read of the line and of `count` more at `more`,
  // letting the rest go (all of it when not even that can be kept).
  static void keep_head(std::string& line, const char* more, size_t count) noexcept {
    try {
      std::string head(line, 0, std::min(line.size(), kKeptHead));
      head.append(more, std::min(count, kKeptHead - head.size()));
      line.swap(head);
    } catch (const std::bad_alloc&) {
      std::string().swap(line);
    }
  }

  bool fill() {
    at_ = 0;
    size_ = 0;
#if __has_include(<unistd.h>)
    for (;;) {
      ssize_t got = ::read(0, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      size_ = size_t(got);
      return true;
    }
#else
    std::cin.read(buffer_.data(), std::streamsize(buffer_.size()));
    size_ = size_t(std::cin.gcount());
    return size_ > 0;
#endif
  }

  std::vector<char> buffer_ = std::vector<char>(size_t(1) << 20);
  size_t at_ = 0;
  size_t size_ = 0;
};

// Answers one message that was read and checked.
void handle_message(kir::CheckedMessage message, kir::Host& host, ScriptedPlatform& platform,
                    kir::BulkStore& bulk) {
  auto reply = [id = message.id, &bulk](kir::Outcome outcome) {
    write_answer(id, std::move(outcome), bulk);
  };
  if (!message.ok) {
    std::cerr << "[host] mensaje rechazado: " << message.reason << std::endl;
    reply(kir::Outcome::failure(kir::kMessageRefused));
    return;
  }
  const std::string& channel = message.channel;
  const kir::json& payload = message.payload;
  if (channel != "bulk" && channel != "script") {
    host.handle(channel, std::move(message.payload), reply);  // answers whatever happens
    return;
  }
  try {
    if (channel == "bulk") {
      write_bulk_body(message.id, payload, bulk);
    } else if (text_member(payload, "op") == "bulk_held") {
      bulk.sweep();
      reply(kir::Outcome::success(
          kir::ordered_json{{"count", bulk.held()}, {"bytes", bulk.held_bytes()}}));
    } else {
      reply(platform.script(payload));
    }
  } catch (const std::bad_alloc&) {
    reply(kir::Outcome::failure("el pedido no se pudo atender: no hubo memoria suficiente"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  kir::Settings settings = kir::compiled_settings();
  std::chrono::milliseconds bulk_lifetime = std::chrono::seconds(30);
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    std::string value = argv[i + 1];
    if (option == "--data-dir")
      settings.app_data_dir = value;
    else if (option == "--cache-dir")
      settings.app_cache_dir = value;
    else if (option == "--server-origin")
      settings.server_origin = value;
    else if (option == "--ca-file")
      settings.test_ca_file = value;
    else if (option == "--smtp-relay-host")
      settings.smtp_relay_host = value;
    else if (option == "--smtp-sender")
      settings.smtp_sender = value;
    else if (option == "--machine-id")
      settings.machine_identity = value;
    else if (option == "--bulk-lifetime-ms")
      bulk_lifetime = std::chrono::milliseconds(std::stoll(value));
    else if (option == "--bulk-fd")
      bulk_fd = std::stoi(value);
    else {
      std::cerr << "kir-headless: opción desconocida " << option << '\n';
      return 2;
    }
  }

  // Requests can be large (a 50 MB file as base64): standard input is read in big pieces.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
#ifdef F_SETPIPE_SZ
  // A large body then crosses in a few big writes instead of one per 64 KiB of the pipe's
  // default room. Refused (and harmless) when the descriptor is no pipe.
  if (bulk_fd >= 0) fcntl(bulk_fd, F_SETPIPE_SZ, 1 << 20);
#endif

  ScriptedPlatform platform;
  kir::BulkStore bulk(bulk_lifetime);
  kir::Host host(settings, platform);
  LineReader input;
  std::string line;
  for (;;) {
    LineReader::Read read = input.next(line);
    if (read == LineReader::Read::end) break;
    try {
      if (line.empty() && read == LineReader::Read::line) continue;
      kir::CheckedMessage message;
      if (read == LineReader::Read::too_long) {
        message = kir::refuse_too_long(line);
      } else if (read == LineReader::Read::no_memory) {
        message.id = kir::message_id(line);
        message.reason = "no hubo memoria para leerlo";
      } else {
        message = kir::check_message(std::move(line), kir::Envelope::headless);
      }
      std::string().swap(line);
      handle_message(std::move(message), host, platform, bulk);
    } catch (const std::exception& e) {
      // Memory that ran out while a message was read or routed: it is answered, the host goes on.
      std::string().swap(line);
      std::cerr << "[host] mensaje rechazado: " << e.what() << std::endl;
      try {
        write_answer(nullptr, kir::Outcome::failure(kir::kMessageRefused), bulk);
      } catch (const std::exception&) {
      }
    }
  }
  host.shutdown();
  return 0;
}
