// Small helpers around libzip shared by the two ZIP commands.
#pragma once

#include <zip.h>

#include <string>

namespace kir::commands {

// The text of a libzip error code, as the archive reader and writer word it.
std::string zip_error_text(int code);

// The text of the last error of an open archive.
std::string zip_archive_error_text(zip_t* archive);

}  // namespace kir::commands
