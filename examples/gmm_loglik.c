/* Log-likelihood of a set of 2-D points under a Gaussian mixture.
 *
 * The mixture has three components in two dimensions; its weights, means
 * and the lower Cholesky factors L_k of its covariances (Sigma_k = L_k L_k^T)
 * are fixed below.  Each point's log-density log sum_k w_k N(x; mu_k,
 * Sigma_k) comes from one batch call, comp_mixt_mult_normal_logpdf_n, over
 * all the points; the program prints the total over the points, the
 * average per point, and the number of points evaluated per second by a
 * loop of per-point calls (comp_mixt_mult_normal_logpdf) and by the batch
 * call, side by side (each timed around the evaluation only).
 *
 * Usage:
 *   gmm_loglik               3000 points drawn from the mixture, fixed seed
 *   gmm_loglik --sample N    N points drawn from the mixture, same seed
 *   gmm_loglik FILE          points read from the CSV file FILE
 *
 * CSV format: one point per line, two numbers "x,y" separated by a comma,
 * optionally surrounded by spaces or tabs; lines may end in "\n" or "\r\n".
 * There is no header line.  A line that does not hold exactly two finite
 * numbers (a header, a blank line, a missing or extra field, a field that is
 * not a number, inf or nan) is an error, and so is a file with no points: the
 * program prints one message naming the file and the line on stderr and
 * exits with status 1.  Usage errors exit with status 2.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "logpdf.h"

enum { COMPONENTS = 3, DIMENSION = 2, DEFAULT_SAMPLE_SIZE = 3000 };

static const double weights[COMPONENTS] = {0.5, 0.3, 0.2};
static const double means[COMPONENTS * DIMENSION] = {0, 0, 4, 1, -2, 3};
/* Row-major lower factors, back to back; the upper triangles are zero. */
static const double factors[COMPONENTS * DIMENSION * DIMENSION] = {
    1.0, 0.0, 0.5,  1.0,  /* Sigma_0 = [[1, 0.5], [0.5, 1.25]] */
    0.8, 0.0, -0.3, 0.6,  /* Sigma_1 = [[0.64, -0.24], [-0.24, 0.45]] */
    1.5, 0.0, 0.0,  0.5}; /* Sigma_2 = [[2.25, 0], [0, 0.25]] */

static const uint64_t sample_seed = 20240611u;

/* Points as x, y pairs: count points in 2 * count doubles. */
struct points {
  double *xy;
  size_t count;
  size_t capacity;
};

static const char *program = "gmm_loglik";

/* ---- Sampling from the mixture ----------------------------------------- */

/* splitmix64: the next 64 pseudo-random bits. */
static uint64_t splitmix64(uint64_t *state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

/* Uniform on (0, 1): 53 random bits, shifted by half a step so that 0 and 1
 * never occur. */
static double uniform_open(uint64_t *state) {
  return ((double)(splitmix64(state) >> 11) + 0.5) * 0x1p-53;
}

/* Fills `points` (with room for n) with n draws from the mixture: pick a
 * component by its weight, draw z from N(0, I) by Box-Muller, and set
 * x = mu_k + L_k z. */
static void draw_sample(struct points *points, size_t n, uint64_t seed) {
  const double two_pi = 6.283185307179586;
  uint64_t state = seed;
  size_t i;
  for (i = 0; i < n; ++i) {
    const double pick = uniform_open(&state);
    const double radius = sqrt(-2.0 * log(uniform_open(&state)));
    const double angle = two_pi * uniform_open(&state);
    const double z0 = radius * cos(angle), z1 = radius * sin(angle);
    double cumulative = weights[0];
    int k = 0;
    const double *mu, *l;
    while (k < COMPONENTS - 1 && pick >= cumulative) cumulative += weights[++k];
    mu = means + k * DIMENSION;
    l = factors + k * DIMENSION * DIMENSION;
    points->xy[2 * i] = mu[0] + l[0] * z0;
    points->xy[2 * i + 1] = mu[1] + l[2] * z0 + l[3] * z1;
  }
  points->count = n;
}

/* ---- Reading a CSV file ------------------------------------------------ */

/* Appends (x, y); returns 0 when memory runs out. */
static int append_point(struct points *points, double x, double y) {
  if (points->count == points->capacity) {
    const size_t capacity = points->capacity ? 2 * points->capacity : 1024;
    double *xy = realloc(points->xy, capacity * 2 * sizeof *xy);
    if (xy == NULL) return 0;
    points->xy = xy;
    points->capacity = capacity;
  }
  points->xy[2 * points->count] = x;
  points->xy[2 * points->count + 1] = y;
  ++points->count;
  return 1;
}

static int is_blank(char c) { return c == ' ' || c == '\t'; }

/* Parses the field [begin, end) as one finite number.  On failure writes the
 * reason into `why` and returns 0. */
static int parse_field(const char *begin, const char *end, double *value,
                       char *why, size_t why_size) {
  char text[128];
  char *stop;
  size_t length;
  while (begin < end && is_blank(*begin)) ++begin;
  while (end > begin && is_blank(end[-1])) --end;
  length = (size_t)(end - begin);
  if (length == 0) {
    snprintf(why, why_size, "is empty");
    return 0;
  }
  if (length >= sizeof text) {
    snprintf(why, why_size, "is too long to be a number");
    return 0;
  }
  memcpy(text, begin, length);
  text[length] = '\0';
  *value = strtod(text, &stop);
  if (stop != text + length) {
    snprintf(why, why_size, "is not a number: \"%s\"", text);
    return 0;
  }
  if (!isfinite(*value)) {
    snprintf(why, why_size, "is not a finite number: \"%s\"", text);
    return 0;
  }
  return 1;
}

/* Prints "gmm_loglik: <path>: line <n>: <message>" on stderr. */
static void line_error(const char *path, long line_number, const char *format,
                       ...) {
  va_list args;
  fprintf(stderr, "%s: %s: line %ld: ", program, path, line_number);
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

/* Reads every point of the CSV file at `path`; on bad input prints one
 * message on stderr and returns 0. */
static int read_csv(const char *path, struct points *points) {
  char line[512];
  char why[200];
  long line_number = 0;
  int ok = 0;
  FILE *file = fopen(path, "r");
  if (file == NULL) {
    fprintf(stderr, "%s: %s: cannot open: %s\n", program, path,
            strerror(errno));
    return 0;
  }
  while (fgets(line, sizeof line, file) != NULL) {
    size_t length = strlen(line);
    const char *comma, *c;
    int fields = 1;
    double x, y;
    ++line_number;
    if (length > 0 && line[length - 1] == '\n') {
      line[--length] = '\0';
    } else if (length == sizeof line - 1 && getc(file) != EOF) {
      line_error(path, line_number, "longer than %d characters",
                 (int)sizeof line - 2);
      goto done;
    }
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    if (length == 0) {
      line_error(path, line_number, "blank line; expected \"x,y\"");
      goto done;
    }
    for (c = line; *c != '\0'; ++c) fields += *c == ',';
    if (fields != 2) {
      line_error(path, line_number, "expected 2 fields \"x,y\", found %d",
                 fields);
      goto done;
    }
    comma = strchr(line, ',');
    if (!parse_field(line, comma, &x, why, sizeof why)) {
      line_error(path, line_number, "field 1 %s", why);
      goto done;
    }
    if (!parse_field(comma + 1, line + length, &y, why, sizeof why)) {
      line_error(path, line_number, "field 2 %s", why);
      goto done;
    }
    if (!append_point(points, x, y)) {
      line_error(path, line_number, "out of memory");
      goto done;
    }
  }
  if (ferror(file)) {
    line_error(path, line_number + 1, "read error: %s", strerror(errno));
  } else if (points->count == 0) {
    fprintf(stderr, "%s: %s: no data points\n", program, path);
  } else {
    ok = 1;
  }
done:
  fclose(file);
  return ok;
}

/* ---- Evaluation -------------------------------------------------------- */

static double seconds_between(struct timespec start, struct timespec end) {
  return (double)(end.tv_sec - start.tv_sec) +
         1e-9 * (double)(end.tv_nsec - start.tv_nsec);
}

/* Prints "<label> <rate>", or that the run was too fast to time. */
static void print_rate(const char *label, size_t count, double seconds) {
  if (seconds > 0)
    printf("%s %.4g\n", label, (double)count / seconds);
  else
    printf("%s (too fast to time)\n", label);
}

static void usage(void) {
  fprintf(stderr, "usage: %s [--sample N | FILE.csv]\n", program);
}

int main(int argc, char **argv) {
  struct points points = {NULL, 0, 0};
  double components[COMPONENTS], work[DIMENSION];
  double *values, *batch_components, *batch_work;
  double total = 0.0, per_point_seconds, batch_seconds;
  struct timespec start, end;
  size_t i;
  char source[320];

  if (argc == 1 || (argc == 3 && strcmp(argv[1], "--sample") == 0)) {
    size_t n = DEFAULT_SAMPLE_SIZE;
    if (argc == 3) {
      char *stop;
      unsigned long long requested;
      errno = 0;
      requested = strtoull(argv[2], &stop, 10);
      if (argv[2][0] < '0' || argv[2][0] > '9' || *stop != '\0' ||
          errno != 0 || requested == 0 ||
          requested > SIZE_MAX / (2 * sizeof(double))) {
        fprintf(stderr, "%s: --sample takes a positive count, not \"%s\"\n",
                program, argv[2]);
        return 2;
      }
      n = (size_t)requested;
    }
    points.xy = malloc(n * 2 * sizeof *points.xy);
    if (points.xy == NULL) {
      fprintf(stderr, "%s: out of memory for %zu points\n", program, n);
      return 1;
    }
    draw_sample(&points, n, sample_seed);
    snprintf(source, sizeof source, "drawn from the mixture, seed %llu",
             (unsigned long long)sample_seed);
  } else if (argc == 2 && strncmp(argv[1], "--", 2) != 0) {
    if (!read_csv(argv[1], &points)) {
      free(points.xy);
      return 1;
    }
    snprintf(source, sizeof source, "read from %s", argv[1]);
  } else {
    usage();
    return 2;
  }

  /* The batch call's scratch: n values, n*K cells and n*d of work. */
  values = malloc(points.count * sizeof *values);
  batch_components = malloc(points.count * COMPONENTS * sizeof *batch_components);
  batch_work = malloc(points.count * DIMENSION * sizeof *batch_work);
  if (values == NULL || batch_components == NULL || batch_work == NULL) {
    fprintf(stderr, "%s: out of memory for %zu points\n", program, points.count);
    free(values);
    free(batch_components);
    free(batch_work);
    free(points.xy);
    return 1;
  }

  /* One point per call. */
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (i = 0; i < points.count; ++i) {
    comp_mixt_mult_normal_logpdf(&values[i], points.xy + 2 * i, COMPONENTS,
                                 weights, means, factors, DIMENSION,
                                 LOGPDF_LOWER, components, work);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  per_point_seconds = seconds_between(start, end);

  /* All points in one call: point i is the row points.xy + 2*i. */
  clock_gettime(CLOCK_MONOTONIC, &start);
  comp_mixt_mult_normal_logpdf_n(values, (ptrdiff_t)points.count, points.xy,
                                 DIMENSION, COMPONENTS, weights, means,
                                 factors, DIMENSION, LOGPDF_LOWER,
                                 batch_components, batch_work);
  clock_gettime(CLOCK_MONOTONIC, &end);
  batch_seconds = seconds_between(start, end);
  for (i = 0; i < points.count; ++i) total += values[i];

  printf("points:               %zu (%s)\n", points.count, source);
  printf("total log-likelihood: %.10f\n", total);
  printf("average per point:    %.10f\n", total / (double)points.count);
  print_rate("points per second, per-point calls:", points.count,
             per_point_seconds);
  print_rate("points per second, batch call:     ", points.count,
             batch_seconds);
  free(values);
  free(batch_components);
  free(batch_work);
  free(points.xy);
  return 0;
}
