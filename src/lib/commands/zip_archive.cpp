#include "commands/zip_archive.hpp"

#include "core/system_error.hpp"

namespace kir::commands {

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string zip_archive_error_text(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

std::string zip_failure_text(const zip_error_t* error) {
  zip_error_t copy;
  zip_error_init_with_code(&copy, zip_error_code_zip(error));
  std::string detail = zip_error_strerror(&copy);
  zip_error_fini(&copy);
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP:
      return "unsupported Zip archive: " + detail;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
    case ZIP_ER_REMOVE:
    case ZIP_ER_MEMORY:
      if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0) {
        return "i/o error: " + system_error_text(zip_error_code_system(error));
      }
      return "i/o error: " + detail;
    default:
      return "invalid Zip archive: " + detail;
  }
}

}  // namespace kir::commands
