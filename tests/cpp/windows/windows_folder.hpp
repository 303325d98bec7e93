// A fresh folder of the system's temporary folder for the Windows tests, with the system's own
// calls to make and read what a test starts from, so that the file layer is checked against the
// system rather than against itself. Paths are UTF-8 with backslashes, as the page passes them.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/windows/wide_text.hpp"

namespace kir::windows_test {

using kir::windows::narrow;
using kir::windows::wide;

// Removes a folder and all it holds (the read-only attribute taken off first).
inline void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring inner = folder + L"\\" + name;
      ::SetFileAttributesW(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        remove_tree(inner);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        ::RemoveDirectoryW(inner.c_str());
      } else {
        ::DeleteFileW(inner.c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}

class WindowsFolder {
 public:
  WindowsFolder() {
    wchar_t temp[MAX_PATH + 1];
    DWORD size = ::GetTempPathW(MAX_PATH + 1, temp);
    if (size == 0) throw std::runtime_error("GetTempPathW");
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring candidate =
          std::wstring(temp, size) + L"kir-win-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
          std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter++);
      if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
        path_ = narrow(candidate);
        return;
      }
    }
    throw std::runtime_error("CreateDirectoryW");
  }
  ~WindowsFolder() { remove_tree(wide(path_)); }
  WindowsFolder(const WindowsFolder&) = delete;
  WindowsFolder& operator=(const WindowsFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

inline void make_folder(const std::string& path) {
  if (!::CreateDirectoryW(wide(path).c_str(), nullptr)) throw std::runtime_error("mkdir " + path);
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("write " + path);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// The file's bytes, or "(none)" when the system cannot open it.
inline std::string read_bytes(const std::string& path) {
  HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

inline bool exists(const std::string& path) {
  return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names of a folder's entries, as the system lists them (without "." and "..").
inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((wide(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Whether the program runs under Wine rather than on Windows itself: where the two are known to
// differ, a test says so and checks what both do.
inline bool under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The system's own message for an error number, as FormatMessageW gives it, without its line
// break.
inline std::string system_message(DWORD code) {
  wchar_t* message = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text(message != nullptr ? message : L"", length);
  if (message != nullptr) ::LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return narrow(text);
}

}  // namespace kir::windows_test
