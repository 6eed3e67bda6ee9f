/* Loading the library at run time into a program that has neither libm nor
 * a CBLAS, which the library leaves to its host:
 *   - RTLD_NOW fails cleanly at dlopen, naming an undefined symbol;
 *   - RTLD_LAZY loads, runs an entry point that needs neither, and ends the
 *     process (status 127, "symbol lookup error") at the first call that
 *     needs libm; this runs in a child process;
 *   - after libm and the CBLAS are loaded with RTLD_GLOBAL, RTLD_NOW loads.
 * The program itself links neither libm nor a CBLAS.
 *
 * Usage: dlopen_without_blas <liblogpdf> <CBLAS library>
 */
#define _POSIX_C_SOURCE 200809L
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

typedef void (*std_normal_fn)(double *, double);
typedef void (*normal_fn)(double *, double, double, double);

static int failures = 0;

static void check(int ok, const char *what) {
  printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  failures += !ok;
}

/* The entry point `name` of `library`, as a pointer to copy into a function
 * pointer (ISO C has no conversion from void * to one). */
static void *entry(void *library, const char *name) { return dlsym(library, name); }

/* In the child: loads with RTLD_LAZY, calls comp_std_normal_logpdf (no libm
 * call; exits 2 on a wrong value), then comp_normal_logpdf, which calls log;
 * reaching the line after it exits 0. */
static void lazy_child(const char *path) {
  void *library = dlopen(path, RTLD_LAZY);
  if (library == NULL) _exit(3);
  void *std_normal_sym = entry(library, "comp_std_normal_logpdf");
  void *normal_sym = entry(library, "comp_normal_logpdf");
  std_normal_fn std_normal;
  normal_fn normal;
  memcpy(&std_normal, &std_normal_sym, sizeof std_normal);
  memcpy(&normal, &normal_sym, sizeof normal);
  double value = 0;
  std_normal(&value, 0.0);
  if (value != -0.91893853320467267) _exit(2); /* -ln(2 pi)/2 */
  normal(&value, 1.0, 0.0, 2.0);
  _exit(0);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <liblogpdf> <CBLAS library>\n", argv[0]);
    return 2;
  }
  const char *path = argv[1], *cblas = argv[2];

  void *library = dlopen(path, RTLD_NOW);
  const char *error = library == NULL ? dlerror() : "";
  check(library == NULL && strstr(error, "undefined symbol") != NULL,
        "RTLD_NOW without libm and a CBLAS fails at dlopen");
  printf("     dlerror: %s\n", error);

  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) lazy_child(path);
  int status = -1;
  waitpid(child, &status, 0);
  check(WIFEXITED(status) && WEXITSTATUS(status) == 127,
        "RTLD_LAZY loads and the first call that needs libm ends the process");

  check(dlopen("libm.so.6", RTLD_NOW | RTLD_GLOBAL) != NULL &&
            dlopen(cblas, RTLD_NOW | RTLD_GLOBAL) != NULL &&
            dlopen(path, RTLD_NOW) != NULL,
        "RTLD_NOW after libm and the CBLAS with RTLD_GLOBAL");
  return failures != 0;
}
