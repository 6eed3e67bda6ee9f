// No entry point allocates, nor does the CBLAS on its behalf: this program
// defines the C allocation functions itself, so that every call to them from
// the library, libc, libm or the CBLAS lands here, and counts the calls made
// while an entry point runs.  The definitions forward to glibc's own
// allocator through its __libc_* names.
#include <gtest/gtest.h>

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "entry_point_calls.h"
#include "stdout_capture.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
}

namespace {

// Set only around an entry point call, in the thread that makes it.
thread_local bool counting = false;
thread_local long allocation_calls = 0;

void count() {
  if (counting) ++allocation_calls;
}

}  // namespace

extern "C" {

void *malloc(size_t size) {
  count();
  return __libc_malloc(size);
}

void *calloc(size_t count_of, size_t size) {
  count();
  return __libc_calloc(count_of, size);
}

void *realloc(void *block, size_t size) {
  count();
  return __libc_realloc(block, size);
}

void free(void *block) {
  count();
  __libc_free(block);
}

void *memalign(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void **block, size_t alignment, size_t size) {
  count();
  if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  void *p = __libc_memalign(alignment, size);
  if (p == nullptr && size != 0) return ENOMEM;
  *block = p;
  return 0;
}

void *valloc(size_t size) {
  count();
  return __libc_valloc(size);
}

void *pvalloc(size_t size) {
  count();
  return __libc_pvalloc(size);
}

}  // extern "C"

namespace {

using logpdf_test::EntryPointCall;

// Allocation calls made by one call of the entry point.
long allocations_during(const EntryPointCall &call, double *result, double *scratch) {
  allocation_calls = 0;
  counting = true;
  call.call(call.inputs.data(), result, scratch);
  counting = false;
  return allocation_calls;
}

TEST(NoAllocation, TheInterpositionSeesAllocations) {
  // The counter works: an allocation is seen, through each name.  The
  // blocks pass through a volatile slot so that no pair is optimised away.
  void *volatile block = nullptr;
  counting = true;
  allocation_calls = 0;
  block = malloc(16);
  block = realloc(block, 32);
  free(block);
  block = calloc(2, 8);
  free(block);
  void *aligned = nullptr;
  ASSERT_EQ(posix_memalign(&aligned, 64, 64), 0);
  block = aligned;
  free(block);
  block = aligned_alloc(64, 64);
  free(block);
  block = memalign(64, 64);
  free(block);
  std::vector<double> grown(1000);  // operator new
  counting = false;
  EXPECT_GE(allocation_calls, 11);
}

TEST(NoAllocation, NoEntryPointAllocates) {
  // The first call of each entry point in this process included: lazy
  // symbol binding does not allocate either.  Diagnostic lines go to a
  // captured stdout, whose buffer exists before the first call.
  const std::vector<EntryPointCall> calls = logpdf_test::entry_point_calls();
  std::vector<std::vector<double>> scratch;
  for (const EntryPointCall &call : calls) scratch.emplace_back(call.scratch_size + 1);
  std::vector<long> allocations(calls.size(), -1);
  logpdf_test::capture_stdout([&] {
    for (size_t c = 0; c < calls.size(); ++c) {
      double result;
      allocations[c] = allocations_during(calls[c], &result, scratch[c].data());
    }
  });
  for (size_t c = 0; c < calls.size(); ++c) {
    EXPECT_EQ(allocations[c], 0) << calls[c].name;
  }
}

}  // namespace
