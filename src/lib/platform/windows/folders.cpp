// The program's folders on Windows: the per-user roaming application data folder (data) and the
// local one (the cache: the HTTP cookie file), each followed by the application identifier. The
// computer: the installation's MachineGuid in the registry, given to the program only as a digest
// (CNG's HMAC-SHA-256).
#include "core/folders.hpp"

#include <windows.h>
// after windows.h, whose types the known folders, the registry and CNG use
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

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

// The installation's MachineGuid (64-bit view of the registry, also from a 32-bit program); ""
// when it cannot be read.
std::string machine_guid() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t value[128] = {};
  DWORD size = sizeof value - sizeof(wchar_t);  // room for the ending the value may lack
  const LSTATUS read =
      ::RegGetValueW(key, nullptr, L"MachineGuid", RRF_RT_REG_SZ, nullptr, value, &size);
  ::RegCloseKey(key);
  if (read != ERROR_SUCCESS) return {};
  std::string guid = windows::narrow(value);
  const size_t first = guid.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return guid.substr(first, guid.find_last_not_of(" \t\r\n") + 1 - first);
}

// HMAC-SHA-256 of `text` under `key`, as lowercase hexadecimal digits; "" when CNG refuses.
std::string hmac_sha256_hex(const std::string& key, const std::string& text) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return {};
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32];
  bool done =
      BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0,
                                        reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                        ULONG(key.size()), 0)) &&
      BCRYPT_SUCCESS(::BCryptHashData(
          hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())), ULONG(text.size()), 0)) &&
      BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0));
  if (hash != nullptr) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!done) return {};
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace

std::string app_data_folder(const std::string& identifier) {
  return known_folder(FOLDERID_RoamingAppData, "AppData\\Roaming") + "\\" + identifier;
}

std::string app_cache_folder(const std::string& identifier) {
  return known_folder(FOLDERID_LocalAppData, "AppData\\Local") + "\\" + identifier;
}

std::string machine_identity(const std::string& identifier) {
  const std::string guid = machine_guid();
  return guid.empty() ? std::string() : hmac_sha256_hex(guid, identifier);
}

}  // namespace kir
