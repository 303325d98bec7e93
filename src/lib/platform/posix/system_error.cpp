#include "core/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace kir {

std::string system_error_text(int code) {
  char buffer[256];
  // GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

int invalid_argument_code() {
  return EINVAL;
}

int out_of_memory_code() {
  return ENOMEM;
}

}  // namespace kir
