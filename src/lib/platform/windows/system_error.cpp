// System error texts on Windows: the system's own message for a GetLastError number, followed by
// " (os error N)" as on every platform.
#include "core/system_error.hpp"

#include <windows.h>

namespace kir {

std::string system_error_text(int code) {
  wchar_t* message = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (length > 0 && message != nullptr) {
    // The message ends with a line break, which goes; its full stop stays, as the system
    // writes it ("The system cannot find the file specified. (os error 2)").
    while (length > 0 && (message[length - 1] == L'\n' || message[length - 1] == L'\r')) {
      --length;
    }
    int size =
        ::WideCharToMultiByte(CP_UTF8, 0, message, int(length), nullptr, 0, nullptr, nullptr);
    text.resize(size_t(size));
    ::WideCharToMultiByte(CP_UTF8, 0, message, int(length), text.data(), size, nullptr, nullptr);
  }
  if (message != nullptr) ::LocalFree(message);
  if (text.empty()) text = "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

int invalid_argument_code() {
  return ERROR_INVALID_PARAMETER;
}

int out_of_memory_code() {
  return ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace kir
