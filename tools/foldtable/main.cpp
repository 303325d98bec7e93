// Writes the table of Unicode's case folding as ICU folds it (u_strFoldCase, default rules), for
// the systems whose program carries its own table instead of calling ICU (case_fold_table.cpp).
// Runs on the build machine: `kir-fold-table > fold_table.inc`. One line per letter past ASCII
// whose fold differs from itself: {letter, {fold, ...}}, at most three letters.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <cstdio>

int main() {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  char name[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, name);
  std::printf("// Made by tools/foldtable from ICU %s (Unicode %s); do not edit.\n", U_ICU_VERSION,
              name);
  for (UChar32 letter = 0x80; letter <= 0x10FFFF; ++letter) {
    if (letter >= 0xD800 && letter <= 0xDFFF) continue;
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, letter);
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t folded_length = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return 1;
    UChar32 letters[3] = {0, 0, 0};
    int count = 0;
    for (int32_t at = 0; at < folded_length;) {
      UChar32 c;
      U16_NEXT(folded, at, folded_length, c);
      if (count == 3) return 1;
      letters[count++] = c;
    }
    if (count == 1 && letters[0] == letter) continue;
    std::printf("{0x%04X, {0x%04X, 0x%04X, 0x%04X}},\n", static_cast<unsigned>(letter),
                static_cast<unsigned>(letters[0]), static_cast<unsigned>(letters[1]),
                static_cast<unsigned>(letters[2]));
  }
  return 0;
}
