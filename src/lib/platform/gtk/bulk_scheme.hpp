// The window's side of the bulk path (ipc/bulk.hpp): answers kir://app/bulk/TOKEN from the
// bodies kept for the page, each once, as a stream of their bytes.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "ipc/bulk.hpp"

namespace kir {

// When the request is for a bulk address, answers it (the body, or an error for a foreign
// request or a token that is unknown, taken or lapsed) and returns true; otherwise false.
bool serve_bulk_answer(WebKitURISchemeRequest* request, WebKitWebView* view, BulkStore& store,
                       const std::string& nonce);

// Frees the bodies that lapsed unread, every few seconds, for as long as the program runs.
void sweep_bulk_answers_periodically(std::shared_ptr<BulkStore> store);

}  // namespace kir
