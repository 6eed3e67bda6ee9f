/* A host program around calls that print a diagnostic line, run by
 * test_report with its standard output set up by the test.
 *
 * Usage: report_host <scenario>
 *   errno      makes each reporting call below with errno set to EXDEV and
 *              exits 1, naming the call on stderr, if errno then differs;
 *   plain      makes the first reporting call and returns from main;
 *   fork-exit  makes that call, then forks a child that calls exit(0);
 *   abort      prints "host line\n" with printf, makes that call, aborts.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "logpdf.h"

static const double lower_factor[4] = {2, 0, 1, 2};
static const double point[2] = {2, 3};

/* A triangle code that names no triangle: one line, NaN, no math call. */
static void bad_triangle_code(void) {
  double result, work[2];
  comp_mult_normal_zero_mean_logpdf(&result, point, lower_factor, 2, 7, work);
}

/* A bad X-factor code with enough degrees of freedom. */
static void wishart_bad_code(void) {
  double result, work[4];
  comp_wishart_logpdf(&result, lower_factor, lower_factor, 5.0, 2, 7,
                      LOGPDF_LOWER, work);
}

/* Weights (0.7, 0.2, 0.1) add up to 1 - 2^-53 in index order. */
static void weights_off_one(void) {
  const double w[3] = {0.7, 0.2, 0.1}, sigma[3] = {1, 2, 3};
  double result, components[3];
  comp_mixt_zero_mean_normal_logpdf(&result, 0.5, 3, w, sigma, components);
}

static const struct {
  const char *name;
  void (*call)(void);
} reporting_calls[] = {
    {"bad triangle code", bad_triangle_code},
    {"Wishart bad code", wishart_bad_code},
    {"mixture weights off 1", weights_off_one},
};

int main(int argc, char **argv) {
  const char *scenario = argc > 1 ? argv[1] : "";
  if (strcmp(scenario, "errno") == 0) {
    int failed = 0;
    for (size_t i = 0; i < sizeof reporting_calls / sizeof *reporting_calls; ++i) {
      errno = EXDEV;
      reporting_calls[i].call();
      const int found = errno;
      if (found != EXDEV) {
        fprintf(stderr, "%s: errno %d (%s), expected EXDEV\n",
                reporting_calls[i].name, found, strerror(found));
        failed = 1;
      }
    }
    return failed;
  }
  if (strcmp(scenario, "plain") == 0) {
    bad_triangle_code();
    return 0;
  }
  if (strcmp(scenario, "fork-exit") == 0) {
    bad_triangle_code();
    const pid_t child = fork();
    if (child == 0) exit(0);
    int status;
    return child > 0 && waitpid(child, &status, 0) == child ? 0 : 2;
  }
  if (strcmp(scenario, "abort") == 0) {
    printf("host line\n");
    bad_triangle_code();
    abort();
  }
  fprintf(stderr, "unknown scenario '%s'\n", scenario);
  return 2;
}
