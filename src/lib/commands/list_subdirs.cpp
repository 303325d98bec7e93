#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/subfolder_listing.hpp"
#include "core/files.hpp"

namespace kir::commands {

// Lists the direct subfolders of the folder `path`, in the order the system lists them.
Outcome list_subdirs(const std::string& path) {
  auto info = contains_nul(path) ? files::Result<files::Info>{} : files::stat(path);
  if (!info.ok() || !info.value->is_directory) {
    return Outcome::failure("La carpeta no existe o no es accesible: " + path);
  }
  files::FolderReader folder(path);
  if (folder.error()) return Outcome::failure(folder.error()->text());
  return gather_subfolders(
      path, [&](const std::string& name) { return folder.is_folder(name); },
      [&] { return folder.next(); });
}

}  // namespace kir::commands
