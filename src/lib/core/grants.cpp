#include "core/grants.hpp"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/files.hpp"
#include "core/json.hpp"
#include "core/json_parse.hpp"

namespace kir {
namespace {

// More dialog answers than anyone gives are dropped oldest first, so the file stays small.
constexpr size_t kMaxKept = 500;

bool is_separator(char c) {
  return c == '/' || c == files::separator()[0];
}

size_t last_separator(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (is_separator(path[i - 1])) return i - 1;
  }
  return std::string::npos;
}

// The path without separators at its end; the root keeps its own ("/", "C:\").
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && is_separator(path.back()) && !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path;
}

// The folder that holds the path's last name ("/a" for "/a/b", "/" for "/a").
std::string parent_of(const std::string& path, size_t cut) {
  std::string parent = path.substr(0, cut);
  if (parent.empty() || (parent.size() == 2 && parent[1] == ':')) parent += path[cut];
  return parent;
}

std::string joined(std::string folder, const std::string& name) {
  if (folder.empty() || !is_separator(folder.back())) folder += files::separator();
  return folder + name;
}

// Where the whole path leads, its last name followed too when it exists. The part that does not
// exist yet holds no link: its "." and ".." are taken as written, as the folders a command
// creates on the way will make them mean. Nothing for a relative path.
std::optional<std::string> leads_to(const std::string& path) {
  if (!files::is_absolute(path)) return std::nullopt;
  std::string head = without_trailing_separators(path);
  std::vector<std::string> rest;  // the names that do not exist yet, last first
  for (;;) {
    files::Result<std::string> real = files::real_path(head);
    if (real.ok()) {
      std::string location = *real.value;
      bool went_up = false;
      for (auto name = rest.rbegin(); name != rest.rend(); ++name) {
        if (*name == ".") continue;
        if (*name == "..") {
          size_t cut = last_separator(location);
          if (cut != std::string::npos) location = parent_of(location, cut);
          went_up = true;
          continue;
        }
        location = joined(location, *name);
      }
      // Back up into folders that exist, whose names may be links: where it leads is asked
      // again, now without "." or "..".
      if (went_up && location != path) return leads_to(location);
      return location;
    }
    // A part that cannot be resolved is walked past like a missing one: whatever failed here (a
    // file where a folder is expected, no search permission, a loop of links) fails the change
    // itself too, which then answers the system's own text.
    size_t cut = last_separator(head);
    if (cut == std::string::npos) return std::nullopt;
    std::string name = head.substr(cut + 1);
    if (!name.empty()) rest.push_back(name);
    std::string parent = parent_of(head, cut);
    if (parent == head) return std::nullopt;
    head = without_trailing_separators(parent);
  }
}

// Whether two resolved locations are one, as the system compares names (on Windows whatever the
// case of their letters).
bool same_location(const std::string& a, const std::string& b) {
  return a == b || files::comparable_path(a) == files::comparable_path(b);
}

// `location` is `folder` or lies below it (both resolved), as the system compares names.
bool within(const std::string& given_location, const std::string& given_folder,
            bool folder_itself) {
  const std::string location = files::comparable_path(given_location);
  const std::string folder = files::comparable_path(given_folder);
  if (location == folder) return folder_itself;
  if (location.size() <= folder.size() || location.compare(0, folder.size(), folder) != 0) {
    return false;
  }
  return is_separator(folder.back()) || is_separator(location[folder.size()]);
}

// Where a path the page names leads, read first as the system reads it (on Windows "." and ".."
// by their text, trailing dots and spaces dropped; a device name is nowhere). With `whole` its
// last name is followed too (a folder to be made may be a link to a granted one).
std::optional<std::string> location_of(const std::string& path, bool whole) {
  if (!files::is_absolute(path)) return std::nullopt;
  std::optional<std::string> form = files::system_form(path);
  if (!form || !files::is_absolute(*form)) return std::nullopt;
  return whole ? leads_to(*form) : resolved_location(*form);
}

std::string refusal(const std::string& path) {
  return "escritura no permitida fuera de las carpetas autorizadas: " + path +
         " (elegí la carpeta con el diálogo del programa)";
}

std::vector<std::string> text_list(const json& object, const char* key) {
  std::vector<std::string> list;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return list;
  for (const json& item : *it) {
    if (item.is_string() && files::is_absolute(item.get_ref<const std::string&>())) {
      list.push_back(item.get<std::string>());
    }
  }
  return list;
}

}  // namespace

std::optional<std::string> resolved_location(const std::string& path) {
  if (!files::is_absolute(path)) return std::nullopt;
  std::string full = without_trailing_separators(path);
  size_t cut = last_separator(full);
  if (cut == std::string::npos || cut + 1 == full.size()) return leads_to(full);  // the root
  std::string name = full.substr(cut + 1);
  if (name == "." || name == "..") return leads_to(full);
  std::optional<std::string> folder = leads_to(parent_of(full, cut));
  if (!folder) return std::nullopt;
  return joined(*folder, name);
}

std::string not_absolute_text(const std::string& path) {
  return "La ruta no es absoluta: " + path;
}

Grants::Grants(std::vector<std::string> own_folders, std::string file)
    : own_folders_(std::move(own_folders)), file_(std::move(file)) {
  files::Result<std::string> text = files::read_whole(file_);
  if (!text.ok()) return;  // none yet: nothing was granted
  JsonParse parsed = parse_json_bounded(*text.value, 4);
  if (parsed.problem != JsonParse::Problem::none || !parsed.value.is_object()) return;
  folders_ = text_list(parsed.value, "folders");
  files_ = text_list(parsed.value, "files");
}

std::optional<std::string> Grants::grant_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  return record(folders_, path);
}

std::optional<std::string> Grants::grant_file(const std::string& path) {
  std::lock_guard lock(mutex_);
  return record(files_, path);
}

std::optional<std::string> Grants::record(std::vector<std::string>& list, const std::string& path) {
  if (!files::is_absolute(path) || path.find('\0') != std::string::npos) {
    return not_absolute_text(path);
  }
  if (std::find(list.begin(), list.end(), path) != list.end()) return std::nullopt;
  list.push_back(path);
  if (list.size() > kMaxKept) list.erase(list.begin());
  return save();
}

std::optional<std::string> Grants::save() const {
  ordered_json kept = {{"folders", folders_}, {"files", files_}};
  std::string text = kept.dump(2, ' ', false, ordered_json::error_handler_t::replace);
  size_t cut = last_separator(file_);
  if (cut != std::string::npos) files::create_folders(parent_of(file_, cut));
  if (files::Status failed = files::replace_atomically(file_, text, 0600)) {
    return "no se pudo guardar la carpeta autorizada en " + file_ + ": " + failed->text();
  }
  return std::nullopt;
}

std::optional<std::string> Grants::check(const std::string& path, Change change) const {
  if (path.empty()) return std::string("la ruta está vacía");
  if (path.find('\0') != std::string::npos) return std::string("la ruta contiene un carácter nulo");
  if (!files::is_absolute(path)) return not_absolute_text(path);
  // A new folder may be the granted folder itself, reached through a link or not.
  std::optional<std::string> location = location_of(path, change == Change::make_folder);
  if (!location) return refusal(path);

  // The list of grants is the host's alone: neither it nor a folder holding it may change.
  if (std::optional<std::string> kept = location_of(file_, false)) {
    if (same_location(*location, *kept) ||
        (change == Change::remove && within(*kept, *location, false))) {
      return "escritura no permitida: " + path + " guarda las carpetas autorizadas del programa";
    }
  }

  const bool folder_itself = change == Change::make_folder;
  auto inside = [&](const std::string& folder) {
    std::optional<std::string> granted = location_of(folder, true);
    return granted && within(*location, *granted, folder_itself);
  };
  if (std::any_of(own_folders_.begin(), own_folders_.end(), inside)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (std::any_of(folders_.begin(), folders_.end(), inside)) return std::nullopt;
  if (change == Change::write) {
    for (const std::string& file : files_) {
      std::optional<std::string> granted = location_of(file, false);
      if (granted && same_location(*granted, *location)) return std::nullopt;
    }
  }
  return refusal(path);
}

bool Grants::allows_media(const std::string& path) const {
  std::optional<std::string> location = location_of(path, true);
  if (!location) return false;
  auto inside = [&](const std::string& folder) {
    std::optional<std::string> granted = location_of(folder, true);
    return granted && within(*location, *granted, false);
  };
  if (std::any_of(own_folders_.begin(), own_folders_.end(), inside)) return false;
  std::lock_guard lock(mutex_);
  return std::any_of(folders_.begin(), folders_.end(), inside);
}

}  // namespace kir
