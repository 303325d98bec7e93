// The fold of letters past ASCII through ICU's u_strFoldCase (the fold that SQLite's own ICU
// extension uses), on UTF-16 as ICU wants it. Runs are short (the accented letters of a name), so
// they go through buffers on the stack; a longer one takes memory for it.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <new>
#include <vector>

#include "core/case_fold.hpp"

namespace kir::text {
namespace {

constexpr int32_t kStackUnits = 256;

// Full folding never makes more than three letters of one, each at most two UTF-16 units.
void fold_utf16(const UChar* source, int32_t length, std::string& out) {
  UChar stack[kStackUnits * 3];
  std::vector<UChar> heap;
  UChar* folded = stack;
  int32_t capacity = kStackUnits * 3;
  if (length > kStackUnits) {
    heap.resize(static_cast<size_t>(length) * 3);
    folded = heap.data();
    capacity = static_cast<int32_t>(heap.size());
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t folded_length =
      u_strFoldCase(folded, capacity, source, length, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  // At most three UTF-8 bytes per UTF-16 unit.
  size_t before = out.size();
  out.resize(before + static_cast<size_t>(folded_length) * 3);
  int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data() + before, static_cast<int32_t>(out.size() - before), &written, folded,
              folded_length, &status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  out.resize(before + static_cast<size_t>(written));
}

}  // namespace

void append_folded_run(std::string_view run, std::string& out) {
  // A UTF-8 run of n bytes is at most n UTF-16 units.
  UChar stack[kStackUnits];
  std::vector<UChar> heap;
  UChar* units = stack;
  int32_t capacity = kStackUnits;
  if (run.size() > static_cast<size_t>(kStackUnits)) {
    heap.resize(run.size());
    units = heap.data();
    capacity = static_cast<int32_t>(heap.size());
  }
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(units, capacity, &length, run.data(), static_cast<int32_t>(run.size()), &status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  fold_utf16(units, length, out);
}

}  // namespace kir::text
