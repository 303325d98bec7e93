// Answers of a file's bytes that stay in the file until they are sent. The window copies them from
// the open file straight into the shared memory it hands to the page, so no buffer of the host's
// holds them on the way (fresh memory is what such a copy costs most); every other way out of the
// host reads them into the answer first.
#pragma once

#include <string>

#include "core/outcome.hpp"

namespace kir {

// The bytes of the file at `path` as an answer: left in the open file when it is a regular file of
// known size within files::kLargestRead; otherwise read whole as files::read_whole reads it, with
// the same refusals and texts. `path` holds no NUL (the callers check it).
Outcome file_bytes_answer(const std::string& path);

// Makes a bytes answer that is still in its file an answer of bytes in memory; a read that fails
// makes it a failure. Any other answer stays as it is.
void read_answer_file(Outcome& outcome);

}  // namespace kir
