/*
 * Pulls a folder listing one step at a time and filters it into JSON records, reaching the listing
 * and the folder lookup only through its two callbacks.
 */
#include "commands/subfolder_listing.hpp"

#include "commands/path_text.hpp"
#include "core/system_error.hpp"
#include "core/utf8.hpp"

namespace kir::commands {

Outcome gather_subfolders(std::string_view path,
                          const std::function<bool(const std::string&)>& is_folder,
                          const std::function<ListingStep()>& next) {
  ordered_json records = ordered_json::array();
  int failures_in_a_row = 0;
  for (;;) {
    ListingStep step = next();
    if (step.kind == ListingStep::Kind::end) break;
    if (step.kind == ListingStep::Kind::failure) {
      // Any entry between failures restarts the count. A third failure in a row discards the
      // records gathered so far, whereas scan_music_folder keeps its own.
      if (++failures_in_a_row >= kListingFailuresInARow) {
        return Outcome::failure(system_error_text(step.error));
      }
      continue;
    }
    failures_in_a_row = 0;
    const std::string& name = step.name;
    if (name.empty() || name[0] == '.') continue;  // also "." and ".."
    if (!is_valid_utf8(name)) continue;
    // Checked last, so that is_folder runs only for names that passed the checks above.
    if (!step.known_folder && !is_folder(name)) continue;
    ordered_json record;
    record["nombre"] = name;
    record["ruta"] = join_path(path, name);
    records.push_back(std::move(record));
  }
  return Outcome::success(std::move(records));
}

}  // namespace kir::commands
