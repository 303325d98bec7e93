// The searches' case folding: ICU's folds as the Linux program makes them, and the table that the
// Windows program carries instead, made from the same ICU, compared letter by letter.
#include "core/case_fold.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/fold_table.hpp"

namespace {

using kir::text::Fold;
using kir::text::fold_case;

constexpr Fold kWindowsFolds[] = {
#include "fold_table.inc"
};

std::string letter_text(char32_t letter) {
  std::string text;
  kir::text::append_utf8_letter(letter, text);
  return text;
}

TEST(CaseFold, FoldsByUnicodesRulesAndKeepsWhatIsNotText) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"Álvaro Medina", "álvaro medina"},
      {"ÑANDUTÍ", "ñandutí"},
      {"Éxodo ÇA", "éxodo ça"},
      {"canción", "canción"},  // accents stay
      {"Straße", "strasse"},
      {"STRASSE", "strasse"},
      {"\u1E9E", "ss"},  // capital sharp s
      {"ΣΟΦΟΣ", "σοφοσ"},
      {"σοφος", "σοφοσ"},              // final sigma
      {"İstanbul", "i\u0307stanbul"},  // dotted capital I, default (not Turkic) rules
      {"\u01C4 \u01C5 \u01C6", "\u01C6 \u01C6 \u01C6"},
      {"\uFB01n", "fin"},
      {"\u212A", "k"},               // Kelvin sign
      {"\uAB70", "\u13A0"},          // Cherokee folds to its capitals
      {"\U00010400", "\U00010428"},  // four bytes
      {"", ""},
      {"100% _x_", "100% _x_"},
      {"A\xC3(\xFF"
       "B",
       "a\xC3(\xFF"
       "b"},                               // bytes that are not UTF-8 stay as they are
      {"\xED\xA0\x80Á", "\xED\xA0\x80á"},  // nor is an encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(fold_case(c.text), c.folded) << c.text;
}

TEST(CaseFold, TheWindowsTableFoldsEveryLetterAsIcuDoes) {
  ASSERT_GT(std::size(kWindowsFolds), 1000u);
  for (char32_t letter = 0x80; letter <= 0x10FFFF; ++letter) {
    if (letter >= 0xD800 && letter <= 0xDFFF) continue;
    std::string text = letter_text(letter);
    std::string by_table;
    kir::text::append_table_fold(text, kWindowsFolds, by_table);
    ASSERT_EQ(by_table, fold_case(text)) << std::hex << static_cast<unsigned>(letter);
  }
}

}  // namespace
