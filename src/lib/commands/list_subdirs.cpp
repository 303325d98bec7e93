#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "commands/subfolder_listing.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

// Lists the direct subfolders of the folder `path`, in the order the system lists them.
Outcome list_subdirs(const std::string& path) {
  struct stat info;
  if (contains_nul(path) || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Outcome::failure("La carpeta no existe o no es accesible: " + path);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  if (!folder) return Outcome::failure(system_error_text(errno));

  return gather_subfolders(path, ::dirfd(folder.get()), [&] {
    ListingStep step;
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) {
        step.kind = ListingStep::Kind::failure;
        step.error = errno;
      }
      return step;
    }
    step.kind = ListingStep::Kind::entry;
    step.name = entry->d_name;
    step.known_folder = entry->d_type == DT_DIR;
    return step;
  });
}

}  // namespace kir::commands
