// The fold of letters past ASCII from a table made from ICU on the build machine
// (tools/foldtable, into the build's generated folder), for a program that does not carry ICU
// itself (Windows): the same folds as the Linux program's ICU, letter for letter.
#include "core/case_fold.hpp"
#include "core/fold_table.hpp"

namespace kir::text {
namespace {

constexpr Fold kFolds[] = {
#include "fold_table.inc"
};

}  // namespace

void append_folded_run(std::string_view run, std::string& out) {
  append_table_fold(run, kFolds, out);
}

}  // namespace kir::text
