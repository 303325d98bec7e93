// The program's folders on Windows: the per-user roaming application data folder (data) and the
// local one (the cache: the HTTP cookie file), each followed by the application identifier.
#include "core/folders.hpp"

#include <windows.h>
// after windows.h, whose types the known folders use
#include <knownfolders.h>
#include <shlobj.h>

#include "core/files.hpp"
#include "platform/windows/wide_text.hpp"

namespace kir {
namespace {

std::string known_folder(REFKNOWNFOLDERID id, const char* fallback_below_home) {
  wchar_t* found = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found)) && found != nullptr) {
    folder = windows::narrow(found);
  }
  ::CoTaskMemFree(found);
  if (folder.empty()) folder = files::home_folder() + "\\" + fallback_below_home;
  return folder;
}

}  // namespace

std::string app_data_folder(const std::string& identifier) {
  return known_folder(FOLDERID_RoamingAppData, "AppData\\Roaming") + "\\" + identifier;
}

std::string app_cache_folder(const std::string& identifier) {
  return known_folder(FOLDERID_LocalAppData, "AppData\\Local") + "\\" + identifier;
}

}  // namespace kir
