// Small helpers around libzip shared by the two ZIP commands.
#pragma once

#include <zip.h>

#include <string>

namespace kir::commands {

// The text of a libzip error code, as the archive reader and writer word it.
std::string zip_error_text(int code);

// The text of the last error of an open archive.
std::string zip_archive_error_text(zip_t* archive);

// A failure of the archive reader or writer, led by its kind: "invalid Zip archive: " (not an
// archive, a damaged directory, a repeated name), "unsupported Zip archive: " (a compression
// method or an encryption it does not read, a password it would need) or "i/o error: " followed
// by the system's error text.
std::string zip_failure_text(const zip_error_t* error);

}  // namespace kir::commands
