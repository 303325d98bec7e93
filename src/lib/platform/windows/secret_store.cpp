// The secret store on Windows: the user's credentials (CredReadW, CredWriteW, CredDeleteW), one
// generic credential per key, named after the program's schema and the key.
#include "commands/secret_store.hpp"

#include <windows.h>
// after windows.h, whose types the credential calls use
#include <wincred.h>

#include "core/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace kir::commands {
namespace {

std::wstring target_for(const std::string& key) {
  return windows::wide("org.kirtavelin.desktop.Secret/" + key);
}

SecretResult failure(DWORD code) {
  return SecretResult{false, std::nullopt, secret_unavailable(system_error_text(int(code)))};
}

}  // namespace

std::string secret_unavailable(const std::string& reason) {
  return "almacén de secretos no disponible: " + reason;
}

SecretResult secret_lookup(const std::string& key) {
  PCREDENTIALW found = nullptr;
  if (!::CredReadW(target_for(key).c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    DWORD code = ::GetLastError();
    if (code == ERROR_NOT_FOUND) return SecretResult{};
    return failure(code);
  }
  SecretResult result{
      true,
      std::string(reinterpret_cast<const char*>(found->CredentialBlob), found->CredentialBlobSize),
      {}};
  ::SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
  ::CredFree(found);
  return result;
}

SecretResult secret_store(const std::string& key, const std::string& value) {
  // The system keeps at most 2,560 bytes per credential; a longer secret is refused as the store
  // being unavailable, so that the caller keeps it its other way.
  if (value.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    return SecretResult{
        false, std::nullopt,
        secret_unavailable("el secreto pasa de " + std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE) +
                           " bytes, lo más que guarda el sistema")};
  }
  std::wstring target = target_for(key);
  std::wstring label = windows::wide("Kir Tavelin Desktop (" + key + ")");
  std::string blob = value;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.Comment = label.data();
  credential.CredentialBlobSize = DWORD(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  const bool stored = ::CredWriteW(&credential, 0);
  const DWORD code = stored ? 0 : ::GetLastError();
  ::SecureZeroMemory(blob.data(), blob.size());
  if (!stored) return failure(code);
  return SecretResult{};
}

SecretResult secret_clear(const std::string& key) {
  if (!::CredDeleteW(target_for(key).c_str(), CRED_TYPE_GENERIC, 0)) {
    DWORD code = ::GetLastError();
    // Nothing to delete is not a failure.
    if (code != ERROR_NOT_FOUND) return failure(code);
  }
  return SecretResult{};
}

}  // namespace kir::commands
