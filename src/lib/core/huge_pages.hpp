// Large buffers backed by huge pages where the system allows. Memory touched for the first time
// costs one page fault per 4 KiB, which for a large answer costs more than writing or copying it;
// asked for huge pages, the system backs each aligned 2 MiB at once.
#pragma once

#include <cstddef>
#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>  // madvise, where the system has it
#endif

namespace kir {

// Advises the aligned 2 MiB stretches of a buffer of at least 4 MiB; a smaller one is left as it
// is (too few pages to matter).
inline void advise_huge_pages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (size < 2 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace kir
