// Benchmark of every entry point against its floor and, where GSL has the
// same density, against GSL, and of every batch entry point against a loop
// of per-point calls.  Names are "<case>/<lib|floor|gsl>" and
// "batch/<case>/<per_point|batch>"; every case is checked for agreement on
// its inputs before anything is timed.
//
// The program records in its context which shared object supplies
// cblas_dtrsv and cblas_dtrsm to the process (the library, GSL and the
// floors all bind to the first definition in the global scope), so a run
// says which BLAS it measured.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "bench_support.h"

namespace {

std::string object_defining(const char *symbol) {
  void *address = dlsym(RTLD_DEFAULT, symbol);
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    return "not found";
  }
  char *resolved = realpath(info.dli_fname, nullptr);
  std::string path = resolved != nullptr ? resolved : info.dli_fname;
  std::free(resolved);
  return path;
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("cblas_dtrsv", object_defining("cblas_dtrsv"));
  benchmark::AddCustomContext("cblas_dtrsm", object_defining("cblas_dtrsm"));
  const char *threads = std::getenv("OPENBLAS_NUM_THREADS");
  benchmark::AddCustomContext("OPENBLAS_NUM_THREADS", threads ? threads : "unset");
  bench::register_scalar_cases();
  bench::register_matrix_cases();
  bench::register_mixture_cases();
  bench::register_batch_cases();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
