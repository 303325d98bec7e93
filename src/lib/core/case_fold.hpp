// Unicode's case folding of UTF-8 text, the one fold of every search that matches typed words
// against stored texts (the SQL bridge registers it on every connection as "casefold").
//
// Full folding by the default rules (CaseFolding.txt, statuses C and F, without the Turkic
// mappings): "Straße" and "STRASSE" fold alike, so do "ΣΟΦΟΣ" and "σοφος", and "Ǆ" folds to "ǆ".
// Accents stay ("canción" and "cancion" differ). Folding works letter by letter, so the fold of a
// text is the folds of its pieces put together. Bytes that are not UTF-8 are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace kir::text {

// Appends the fold of `text` to `out`.
void append_folded(std::string_view text, std::string& out);

// The fold of `text`.
std::string fold_case(std::string_view text);

// Appends the fold of `run`, well-formed UTF-8 of letters past U+007F only. One per system:
// ICU on Linux (case_fold_icu.cpp), a table made from ICU at build time on Windows
// (case_fold_table.cpp).
void append_folded_run(std::string_view run, std::string& out);

}  // namespace kir::text
