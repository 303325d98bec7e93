// The window's side of the bulk path (ipc/bulk.hpp): answers kir://app/bulk/TOKEN from the
// bodies kept for the page, each once, as a stream of their bytes.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/files.hpp"
#include "ipc/bulk.hpp"

namespace kir {

// When the request is for a bulk address, answers it (the body, or an error for a foreign
// request or a token that is unknown, taken or lapsed) and returns true; otherwise false.
bool serve_bulk_answer(WebKitURISchemeRequest* request, WebKitWebView* view, BulkStore& store,
                       const std::string& nonce);

// A large answer sealed in shared memory (a memfd that no one can change any more), on its way to
// the program's web-process extension, which keeps it and hands it to the page as one ArrayBuffer.
struct SharedAnswer {
  json id;
  std::string token;
  const char* kind = "json";
  int fd = -1;
  size_t size = 0;
};

// Puts the answer's body into sealed shared memory under a fresh token; nothing when the system
// gives no such memory (the answer then stays for the scheme's fetch). Runs on any thread.
std::optional<SharedAnswer> seal_answer(const json& id, BulkBody& body);
// The same for an answer of bytes still in their file (Outcome::bytes_file): the kernel copies them
// from the file into the shared memory. Nothing when that fails; the answer is then read as any.
std::optional<SharedAnswer> seal_file_answer(const json& id, const files::ReadOnlyFile& file);

// Sends the sealed answer to the page's extension and, once it is kept there, calls `done` on the
// main thread with the reply for the page: the token to take. When the extension is missing or
// refuses it, the body moves into `store` and the reply names the token to fetch instead.
void send_answer_to_page(WebKitWebView* view, SharedAnswer answer, std::shared_ptr<BulkStore> store,
                         std::function<void(const std::string&)> done);

// The folder of the program's web-process extension: "web-extensions" beside the executable (the
// build folder), or lib/kir-tavelin-desktop/web-extensions beside its bin folder when installed.
// Empty when neither holds it (the page then fetches every large answer from the scheme).
std::string web_extensions_folder();

// Frees the bodies that lapsed unread, every few seconds, for as long as the program runs.
void sweep_bulk_answers_periodically(std::shared_ptr<BulkStore> store);

}  // namespace kir
