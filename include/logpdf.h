/*
 * liblogpdf: log-densities of the distributions of statistical models.
 *
 * Every entry point stores one natural-log density in the double that
 * `result` points to and returns nothing.  The result slot comes first, then
 * the point, then the parameters, then sizes and triangle codes, and
 * caller-supplied scratch arrays last.  The library keeps no state, allocates
 * nothing and may be called from any number of threads at once, as long as
 * each call has its own result slot and scratch arrays.
 *
 * Overlaps.  The result slot must not overlap any input or scratch array.
 * Scratch arrays (work, components) must not overlap each other or any
 * input, with one exception: in each of the four per-point mixtures the
 * component buffer may be the weights array itself (components == w); the
 * weights are then overwritten with the buffer's contents.  Inputs may
 * overlap one another.
 *
 * Scratch.  Each function below says how many doubles its scratch arrays
 * must have (exactly that many are written, no more) and what they hold on
 * return.
 *
 * Diagnostics.  Each function that can print says which inputs make it
 * print; the others never print.  A report is one line, "ERROR at file
 * <module> in line <n>", written with printf to standard output and flushed
 * at once, after which the call goes on and stores a value.  Writing the
 * line leaves errno as it was (the math library's functions may still set
 * it, as they do for any caller).
 *
 * Matrices are row-major, p*p doubles with leading dimension p, and arrive as
 * triangular Cholesky factors: lower L with M = L*L^T (triangle code
 * LOGPDF_LOWER, the value of CblasLower) or upper U with M = U^T*U
 * (LOGPDF_UPPER, the value of CblasUpper).
 *
 * The library needs the C math library and a CBLAS implementation
 * (cblas_dtrsv, cblas_dtrsm) from the program that loads it:
 * `pkg-config --cflags --libs logpdf` and the CMake target logpdf::logpdf
 * bring both; by hand, link -llogpdf -lm and a CBLAS such as -lblas.
 */
#ifndef LOGPDF_H
#define LOGPDF_H

#include <stddef.h>

/* The library's version, as its CMake package and pkg-config file give it. */
#define LOGPDF_VERSION_MAJOR 1
#define LOGPDF_VERSION_MINOR 0
#define LOGPDF_VERSION_PATCH 0

#if defined(__GNUC__) || defined(__clang__)
#define LOGPDF_API __attribute__((visibility("default")))
#else
#define LOGPDF_API
#endif

/* Triangle codes: the CBLAS_UPLO values. */
#define LOGPDF_UPPER 121
#define LOGPDF_LOWER 122

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Normal family; sigma is a standard deviation.  None of the scalar
 * laws (normal family, truncated normal, beta, gamma, inverse gamma) takes
 * scratch or prints. ---------------------------------------------------- */

/* -(x^2 + ln 2pi) / 2 */
LOGPDF_API void comp_std_normal_logpdf(double *result, double x);

/* log N(x; 0, sigma^2) = std normal at x/sigma, minus ln sigma */
LOGPDF_API void comp_zero_mean_normal_logpdf(double *result, double x,
                                             double sigma);

/* log N(x; mu, sigma^2) = std normal at (x - mu)/sigma, minus ln sigma */
LOGPDF_API void comp_normal_logpdf(double *result, double x, double mu,
                                   double sigma);

/* Normal with mean mu and VARIANCE v, truncated to [lo, hi]:
 * log phi((x - mu)/sigma) - log(Phi(zhi) - Phi(zlo)) - ln(v)/2, sigma = sqrt(v).
 * lo and hi may be infinite. */
LOGPDF_API void tr2sdnormal_logpdf(double *result, double x, double mu,
                                   double v, double lo, double hi);

/* ---- Beta, gamma, inverse gamma. --------------------------------------- */

/* Beta(a, b) on (0, 1). */
LOGPDF_API void comp_beta_logpdf(double *result, double x, double a, double b);

/* Beta(a, b) stretched onto (lo, hi); -inf when hi - lo == 0. */
LOGPDF_API void comp_gen_beta_logpdf(double *result, double x, double a,
                                     double b, double lo, double hi);

/* Gamma with shape alpha and RATE beta: alpha ln beta - lgamma(alpha)
 * + (alpha - 1) ln x - beta x. */
LOGPDF_API void comp_gamma_logpdf(double *result, double x, double alpha,
                                  double beta);

/* Inverse gamma with shape alpha and SCALE beta: alpha ln beta
 * - lgamma(alpha) - (alpha + 1) ln x - beta / x. */
LOGPDF_API void comp_inv_gamma_logpdf(double *result, double x, double alpha,
                                      double beta);

/* ---- Vector and matrix densities. -------------------------------------- */

/* log N(x; 0, Sigma) in d >= 1 dimensions, Sigma given by its Cholesky
 * factor (d*d doubles, triangle code uplo; only that triangle is read).
 * work: d doubles; on return it holds z with Sigma = L L^T and L z = x.
 * Prints one line when uplo is neither 121 nor 122; that stores NaN and
 * leaves x in work.  d < 1 stores NaN silently and writes no work. */
LOGPDF_API void comp_mult_normal_zero_mean_logpdf(double *result,
                                                  const double *x,
                                                  const double *factor, int d,
                                                  int uplo, double *work);

/* log N(x; mu, Sigma), as above with x - mu in place of x (a bad code
 * leaves x - mu in work). */
LOGPDF_API void comp_mult_normal_logpdf(double *result, const double *x,
                                        const double *mu, const double *factor,
                                        int d, int uplo, double *work);

/* Dirichlet(alpha) at x, both of k doubles:
 * lgamma(sum alpha) - sum lgamma(alpha_k) + sum (alpha_k - 1) ln x_k.
 * No scratch; never prints. */
LOGPDF_API void comp_dirichlet_logpdf(double *result, const double *x,
                                      const double *alpha, int k);

/* Wishart W_p(S, nu) at X.  x_factor: factor of X, read as a whole p*p
 * array (its other triangle must hold zeros); scale_factor: factor of S,
 * read in its own triangle only.  work: p*p doubles; on return it holds
 * W = L_S^-1 L_X (L the lower factors).
 * Prints up to three lines, in this order: nu - p + 1 <= 0; x_uplo neither
 * 121 nor 122; scale_uplo neither.  A bad code stores NaN: a bad x_uplo
 * writes no work, a bad scale_uplo alone leaves L_X in work.  p < 1 stores
 * NaN and writes no work. */
LOGPDF_API void comp_wishart_logpdf(double *result, const double *x_factor,
                                    const double *scale_factor, double nu,
                                    int p, int x_uplo, int scale_uplo,
                                    double *work);

/* Inverse Wishart IW_p(Psi, nu) at X.  scale_factor: factor of Psi, read as
 * a whole p*p array (other triangle zero); x_factor: factor of X, read in
 * its own triangle only.  work: p*p doubles; on return it holds
 * W = L_X^-1 L_Psi.
 * Prints up to three lines, in this order: nu - p + 1 < 0 (nu = p - 1 is
 * silent); scale_uplo neither 121 nor 122; x_uplo neither.  A bad code
 * stores NaN: a bad scale_uplo writes no work, a bad x_uplo alone leaves
 * L_Psi in work.  p < 1 stores NaN and writes no work. */
LOGPDF_API void comp_inv_wishart_logpdf(double *result, const double *x_factor,
                                        const double *scale_factor, double nu,
                                        int p, int x_uplo, int scale_uplo,
                                        double *work);

/* ---- Mixtures.  components: k doubles of scratch (none written for
 * k <= 0); on return cell j holds log w_j plus component j's log-density at
 * the point.  components may be w. ------------------------------------- */

/* log sum_j w_j N(x; 0, sigma_j^2).  Prints one line when k <= 0 or when
 * the weights, added in index order, do not sum to exactly 1.0; the weights
 * are used as given either way. */
LOGPDF_API void comp_mixt_zero_mean_normal_logpdf(double *result, double x,
                                                  int k, const double *w,
                                                  const double *sigma,
                                                  double *components);

/* log sum_j w_j N(x; mu_j, sigma_j^2); prints as above. */
LOGPDF_API void comp_mixt_normal_logpdf(double *result, double x, int k,
                                        const double *w, const double *mu,
                                        const double *sigma,
                                        double *components);

/* log sum_j w_j N(x; 0, Sigma_j): factors are k d*d factor matrices back to
 * back, all with triangle code uplo; work: d doubles, holding on return
 * what the multivariate normal leaves there for the last component.
 * Prints one line per component when uplo is neither 121 nor 122 (every
 * cell and the result NaN); the weights are not checked. */
LOGPDF_API void comp_mixt_zero_mean_mult_normal_logpdf(
    double *result, const double *x, int k, const double *w,
    const double *factors, int d, int uplo, double *components, double *work);

/* log sum_j w_j N(x; mu_j, Sigma_j): means are k vectors of d doubles;
 * work and prints as above. */
LOGPDF_API void comp_mixt_mult_normal_logpdf(double *result, const double *x,
                                             int k, const double *w,
                                             const double *means,
                                             const double *factors, int d,
                                             int uplo, double *components,
                                             double *work);

/* ---- Batch evaluation over n points. ----------------------------------
 *
 * Each _n function stores in result[i], for i = 0 .. n-1, what its
 * per-point entry point stores for point i.  result is n contiguous doubles.
 * Element i of a strided input p with increment inc is p[i*inc]; inc = 0
 * broadcasts one value to every point, and a negative inc walks backwards
 * from p.  For the vector laws point i is the row x + i*ldx.  n <= 0 reads,
 * writes and prints nothing.  Offsets are computed in 64 bits.
 *
 * The univariate laws, the Dirichlet and the univariate mixtures store the
 * per-point entry point's bits.  The multivariate normals and their
 * mixtures agree with the per-point entry points to within
 * 4e-15 * max(1, |per-point value|) for d <= 64 and well-conditioned
 * factors (they solve many points at once, so the solve rounds
 * differently; measured at most 1e-15 * max(1, |value|)).  Bad input and special values behave as in
 * the per-point calls: a bad triangle code gives NaN for every point, d < 1
 * gives NaN without a BLAS call.
 *
 * Diagnostics: the lines that one per-point call prints for the shared
 * arguments are printed once per call, not once per point: one line for a
 * bad triangle code of a multivariate normal, K lines for that of a
 * multivariate mixture, one line for a univariate mixture's K <= 0 or
 * weight sum other than exactly 1.0.  The other batch functions never print.
 *
 * Overlaps: as for the per-point calls; a mixture's components may start
 * at w (its first k cells are then the weights). */

LOGPDF_API void comp_std_normal_logpdf_n(double *result, ptrdiff_t n,
                                         const double *x, ptrdiff_t incx);
LOGPDF_API void comp_zero_mean_normal_logpdf_n(double *result, ptrdiff_t n,
                                               const double *x, ptrdiff_t incx,
                                               const double *sigma,
                                               ptrdiff_t incsigma);
LOGPDF_API void comp_normal_logpdf_n(double *result, ptrdiff_t n,
                                     const double *x, ptrdiff_t incx,
                                     const double *mu, ptrdiff_t incmu,
                                     const double *sigma, ptrdiff_t incsigma);
LOGPDF_API void tr2sdnormal_logpdf_n(double *result, ptrdiff_t n,
                                     const double *x, ptrdiff_t incx,
                                     const double *mu, ptrdiff_t incmu,
                                     const double *v, ptrdiff_t incv,
                                     const double *lo, ptrdiff_t inclo,
                                     const double *hi, ptrdiff_t inchi);
LOGPDF_API void comp_beta_logpdf_n(double *result, ptrdiff_t n,
                                   const double *x, ptrdiff_t incx,
                                   const double *a, ptrdiff_t inca,
                                   const double *b, ptrdiff_t incb);
LOGPDF_API void comp_gen_beta_logpdf_n(double *result, ptrdiff_t n,
                                       const double *x, ptrdiff_t incx,
                                       const double *a, ptrdiff_t inca,
                                       const double *b, ptrdiff_t incb,
                                       const double *lo, ptrdiff_t inclo,
                                       const double *hi, ptrdiff_t inchi);
LOGPDF_API void comp_gamma_logpdf_n(double *result, ptrdiff_t n,
                                    const double *x, ptrdiff_t incx,
                                    const double *alpha, ptrdiff_t incalpha,
                                    const double *beta, ptrdiff_t incbeta);
LOGPDF_API void comp_inv_gamma_logpdf_n(double *result, ptrdiff_t n,
                                        const double *x, ptrdiff_t incx,
                                        const double *alpha, ptrdiff_t incalpha,
                                        const double *beta, ptrdiff_t incbeta);

/* Point i is the k doubles at x + i*ldx; alpha (k doubles) is shared. */
LOGPDF_API void comp_dirichlet_logpdf_n(double *result, ptrdiff_t n,
                                        const double *x, ptrdiff_t ldx,
                                        const double *alpha, int k);

/* Point i is the d doubles at x + i*ldx; one factor and mean for all.
 * work: n*d doubles; on return row i (work + i*d) holds point i's z, as
 * the per-point call leaves it (the differences after a bad code).  For
 * d <= 64 and a well-conditioned factor result[i] is within
 * 4e-15 * max(1, |per-point value|) of the per-point call's value
 * (measured: at most 1e-15 * max(1, |value|)); the two differ only by the
 * rounding of the solve.  A bad triangle code prints one line. */
LOGPDF_API void comp_mult_normal_zero_mean_logpdf_n(double *result, ptrdiff_t n,
                                                    const double *x, ptrdiff_t ldx,
                                                    const double *factor, int d,
                                                    int uplo, double *work);
LOGPDF_API void comp_mult_normal_logpdf_n(double *result, ptrdiff_t n,
                                          const double *x, ptrdiff_t ldx,
                                          const double *mu, const double *factor,
                                          int d, int uplo, double *work);

/* components: n*k doubles, row-major; on return cell i*k + j holds log w_j
 * plus component j's log-density at point i.  Prints one line for k <= 0 or
 * weights whose index-order sum is not exactly 1.0. */
LOGPDF_API void comp_mixt_zero_mean_normal_logpdf_n(double *result, ptrdiff_t n,
                                                    const double *x, ptrdiff_t incx,
                                                    int k, const double *w,
                                                    const double *sigma,
                                                    double *components);
LOGPDF_API void comp_mixt_normal_logpdf_n(double *result, ptrdiff_t n,
                                          const double *x, ptrdiff_t incx, int k,
                                          const double *w, const double *mu,
                                          const double *sigma, double *components);

/* work: n*d doubles; on return row i holds the last component's z at
 * point i (the differences after a bad code).  components: n*k doubles, as
 * for the univariate mixtures.  The values and the cells are within the
 * multivariate normal's bound of the per-point call's.  A bad triangle code
 * prints k lines. */
LOGPDF_API void comp_mixt_zero_mean_mult_normal_logpdf_n(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx, int k,
    const double *w, const double *factors, int d, int uplo, double *components,
    double *work);
LOGPDF_API void comp_mixt_mult_normal_logpdf_n(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx, int k,
    const double *w, const double *means, const double *factors, int d, int uplo,
    double *components, double *work);

/* ---- Gradients of the univariate laws and the univariate mixtures. ----
 *
 * Each _grad function stores in *result (and in components) exactly what
 * its value twin, the function without _grad, stores there, bit for bit,
 * prints what the value twin prints, and stores the partial derivatives of
 * that value with respect to its real arguments.  They are within
 * max(1e-13 * max(1, |g|), the change that moving each input by 8 ulps
 * makes in g) of the exact partial g, shapes up to 1e300 and the truncated
 * normal's far tails and narrow intervals included.
 *
 * NaN rule: where the value is not finite (NaN or an infinity) every
 * gradient cell of the point is NaN.  Where the value twin stores the
 * formula's finite value for an input outside the law (x outside [lo, hi]
 * of the truncated normal), the gradient is that formula's derivative.
 * Where the value is finite, no cell raises FE_INVALID or FE_DIVBYZERO.
 *
 * Scalar laws: grad (never null) has one cell per real argument, in
 * argument order, as listed with each function.  It must not overlap
 * result. */

/* grad[1]: d/dx = -x. */
LOGPDF_API void comp_std_normal_logpdf_grad(double *result, double *grad,
                                            double x);
/* grad[2]: x, sigma. */
LOGPDF_API void comp_zero_mean_normal_logpdf_grad(double *result, double *grad,
                                                  double x, double sigma);
/* grad[3]: x, mu, sigma. */
LOGPDF_API void comp_normal_logpdf_grad(double *result, double *grad, double x,
                                        double mu, double sigma);
/* grad[5]: x, mu, v, lo, hi; an infinite bound's cell is 0.  Beyond
 * |z| = 2^510, where z = (x - mu)/sqrt(v) or the nearer bound's z squares
 * close to the double range, the v cell is formed from scaled factors,
 * finite wherever the partial is. */
LOGPDF_API void tr2sdnormal_logpdf_grad(double *result, double *grad, double x,
                                        double mu, double v, double lo,
                                        double hi);
/* grad[3]: x, a, b. */
LOGPDF_API void comp_beta_logpdf_grad(double *result, double *grad, double x,
                                      double a, double b);
/* grad[5]: x, a, b, lo, hi. */
LOGPDF_API void comp_gen_beta_logpdf_grad(double *result, double *grad,
                                          double x, double a, double b,
                                          double lo, double hi);
/* grad[3]: x, alpha, beta (the rate). */
LOGPDF_API void comp_gamma_logpdf_grad(double *result, double *grad, double x,
                                       double alpha, double beta);
/* grad[3]: x, alpha, beta (the scale). */
LOGPDF_API void comp_inv_gamma_logpdf_grad(double *result, double *grad,
                                           double x, double alpha,
                                           double beta);

/* Univariate mixtures: grad_x one double; grad_w, grad_mu, grad_sigma k
 * doubles each, cell j the partial with respect to w_j, mu_j, sigma_j.
 * Any of them may be null: that gradient is then not stored.  grad_w[j]
 * is the plain partial N_j(x) / p(x), with no constraint that the weights
 * sum to 1, finite at w_j = 0, where component j's other cells are 0.
 * Prints as the value twin; k <= 0 stores the value twin's -inf and a NaN
 * grad_x.  Unlike the value twins', components must not overlap w (the
 * gradient reads the weights after the cells are written); the gradient
 * arrays must not overlap each other, the inputs or components. */
LOGPDF_API void comp_mixt_zero_mean_normal_logpdf_grad(
    double *result, double *grad_x, double *grad_w, double *grad_sigma,
    double x, int k, const double *w, const double *sigma, double *components);
LOGPDF_API void comp_mixt_normal_logpdf_grad(
    double *result, double *grad_x, double *grad_w, double *grad_mu,
    double *grad_sigma, double x, int k, const double *w, const double *mu,
    const double *sigma, double *components);

/* Batch gradients.  Each _n_grad function takes its batch twin's arguments,
 * stores what the batch twin stores (and prints what it prints), and then
 * the gradient of sum_i seed[i] * result[i]; seed (n doubles) null means
 * all ones, the log-likelihood's gradient.  One gradient pointer follows
 * per input, in argument order; a null one is neither formed nor written.
 * - An input that differs per point (a strided input with inc != 0, the
 *   mixtures' x included) gets n contiguous cells: cell i is seed[i] times
 *   the partial of result[i], and with seed null exactly the cell that the
 *   per-point _grad call stores for point i.
 * - A shared input (inc == 0, the mixtures' w, mu and sigma) gets one cell
 *   each (k for the mixtures' arrays): the sum over the points in index
 *   order by compensated (Neumaier) summation, within 2 ulps of the exact
 *   sum of the per-point terms plus n * 2^-104 times the sum of their
 *   magnitudes.
 * A point whose value is not finite has NaN cells, and makes every shared
 * cell it enters NaN.  n <= 0 reads, writes and prints nothing.  The
 * gradient arrays must not overlap each other, the inputs, result or
 * components, and a mixture's components must not overlap w. */
LOGPDF_API void comp_std_normal_logpdf_n_grad(double *result, ptrdiff_t n,
                                              const double *x, ptrdiff_t incx,
                                              const double *seed,
                                              double *grad_x);
LOGPDF_API void comp_zero_mean_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
    const double *sigma, ptrdiff_t incsigma, const double *seed,
    double *grad_x, double *grad_sigma);
LOGPDF_API void comp_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
    const double *mu, ptrdiff_t incmu, const double *sigma, ptrdiff_t incsigma,
    const double *seed, double *grad_x, double *grad_mu, double *grad_sigma);
LOGPDF_API void tr2sdnormal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
    const double *mu, ptrdiff_t incmu, const double *v, ptrdiff_t incv,
    const double *lo, ptrdiff_t inclo, const double *hi, ptrdiff_t inchi,
    const double *seed, double *grad_x, double *grad_mu, double *grad_v,
    double *grad_lo, double *grad_hi);
LOGPDF_API void comp_beta_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
    const double *a, ptrdiff_t inca, const double *b, ptrdiff_t incb,
    const double *seed, double *grad_x, double *grad_a, double *grad_b);
LOGPDF_API void comp_gen_beta_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
    const double *a, ptrdiff_t inca, const double *b, ptrdiff_t incb,
    const double *lo, ptrdiff_t inclo, const double *hi, ptrdiff_t inchi,
    const double *seed, double *grad_x, double *grad_a, double *grad_b,
    double *grad_lo, double *grad_hi);
LOGPDF_API void comp_gamma_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
    const double *alpha, ptrdiff_t incalpha, const double *beta,
    ptrdiff_t incbeta, const double *seed, double *grad_x, double *grad_alpha,
    double *grad_beta);
LOGPDF_API void comp_inv_gamma_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx,
    const double *alpha, ptrdiff_t incalpha, const double *beta,
    ptrdiff_t incbeta, const double *seed, double *grad_x, double *grad_alpha,
    double *grad_beta);
/* grad_x: n cells (one shared cell when incx == 0); grad_w, grad_mu,
 * grad_sigma: k shared cells. */
LOGPDF_API void comp_mixt_zero_mean_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx, int k,
    const double *w, const double *sigma, double *components,
    const double *seed, double *grad_x, double *grad_w, double *grad_sigma);
LOGPDF_API void comp_mixt_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t incx, int k,
    const double *w, const double *mu, const double *sigma, double *components,
    const double *seed, double *grad_x, double *grad_w, double *grad_mu,
    double *grad_sigma);

/* ---- Gradients of the multivariate normals and their mixtures. ----
 *
 * As for the univariate gradients above: *result (and components) hold
 * exactly what the value twin stores, the same lines are printed, and
 * where the value is not finite every gradient cell is NaN.  One gradient
 * array per input array, shaped like it; any of them may be null, and then
 * it is neither formed nor written.  A factor's gradient has the factor's
 * layout (d*d, row-major) and holds the partial with respect to each
 * element as the function uses it: the triangle the code names gets
 *   d/dF = (u z^T restricted to that triangle) - diag(1 / f_ii),
 * with z the whitened vector (L z = x - mu, or U^T z = x - mu) and
 * u = Sigma^-1 (x - mu); the other triangle, never read, gets 0.
 * grad_x = -u, grad_mu = u.  A bad triangle code or d < 1 gives the value
 * twin's value and NaN gradients without any further CBLAS call.
 *
 * Worked example: Sigma = [[4, 2], [2, 5]], x - mu = (2, 3).  With
 * L = [[2, 0], [1, 2]] (code 122): z = (1, 1), u = (0.25, 0.5),
 *   grad_x = (-0.25, -0.5), grad_mu = (0.25, 0.5),
 *   grad_factor = [[u0 z0 - 1/2, 0], [u1 z0, u1 z1 - 1/2]]
 *               = [[-0.25, 0], [0.5, 0]].
 * With U = L^T = [[2, 1], [0, 2]] (code 121) the same value, and
 *   grad_factor = [[z0 u0 - 1/2, z0 u1], [0, z1 u1 - 1/2]]
 *               = [[-0.25, 0.5], [0, 0]],
 * the transpose of the lower factor's gradient.
 *
 * Accuracy: within max(1e-13 * max(1, |g|), the change that moving each
 * input by 8 ulps makes in g) of the exact partial g.  An ill-conditioned
 * factor F costs the gradient what it costs u, about log10(cond(Sigma)) =
 * 2 log10(cond(F)) digits at worst (x - mu along Sigma's largest
 * eigenvector; measured: d/dx keeps 12.4, 8.4, 4.6 digits at cond(Sigma) =
 * 1e4, 1e8, 1e12), against log10(cond(F)) for z and the value.
 *
 * work: 2*d doubles; on return work[0 .. d-1] holds z, as the value twin
 * leaves it, and work[d .. 2d-1] holds u (the mixtures: those of the last
 * component with a finite cell), NaN where the value is not finite. */
LOGPDF_API void comp_mult_normal_zero_mean_logpdf_grad(
    double *result, double *grad_x, double *grad_factor, const double *x,
    const double *factor, int d, int uplo, double *work);
LOGPDF_API void comp_mult_normal_logpdf_grad(
    double *result, double *grad_x, double *grad_mu, double *grad_factor,
    const double *x, const double *mu, const double *factor, int d, int uplo,
    double *work);

/* Multivariate mixtures: grad_x d doubles, grad_w k, grad_means k*d,
 * grad_factors k*d*d (component j's d*d cells as above).  Component j's
 * cells are its own gradient weighted by its responsibility
 * r_j = w_j N_j(x) / p(x), grad_x the sum of -r_j u_j over the components,
 * and grad_w[j] the plain partial N_j(x) / p(x), with no constraint that
 * the weights sum to 1.  A weight of 0 gives 0 in its component's cells and
 * a finite grad_w[j].  k <= 0 stores the value twin's -inf and NaN in
 * grad_x.  A bad triangle code prints k lines, as the value twin does.
 * Example: two components equal to the example above (L, code 122, means
 * mu), weights (0.5, 0.5): each r_j = 0.5, so grad_x = (-0.25, -0.5),
 * grad_w = (1, 1), grad_means = (0.125, 0.25, 0.125, 0.25) and each
 * component's grad_factors = [[-0.125, 0], [0.25, 0]]. */
LOGPDF_API void comp_mixt_zero_mean_mult_normal_logpdf_grad(
    double *result, double *grad_x, double *grad_w, double *grad_factors,
    const double *x, int k, const double *w, const double *factors, int d,
    int uplo, double *components, double *work);
LOGPDF_API void comp_mixt_mult_normal_logpdf_grad(
    double *result, double *grad_x, double *grad_w, double *grad_means,
    double *grad_factors, const double *x, int k, const double *w,
    const double *means, const double *factors, int d, int uplo,
    double *components, double *work);

/* Batch gradients of the multivariate normals and mixtures, as the batch
 * gradients above: the gradient of sum_i seed[i] * result[i] (seed null:
 * all ones).  grad_x gets n*d cells, row i (grad_x + i*d) seed[i] times
 * point i's grad_x, within 4e-15 * max(1, |g|) of the per-point _grad
 * call's cells for d <= 64 and well-conditioned factors (the two differ by
 * the rounding of the solves); mu, factor, w, means and factors get one
 * gradient of their own shape, each cell a compensated sum over the points
 * in index order.  work: 2*n*d doubles; on return row i of its first n*d
 * holds point i's z and row i of the rest its u (for the mixtures, the
 * last component's), u NaN after a bad code or d < 1. */
LOGPDF_API void comp_mult_normal_zero_mean_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
    const double *factor, int d, int uplo, double *work, const double *seed,
    double *grad_x, double *grad_factor);
LOGPDF_API void comp_mult_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
    const double *mu, const double *factor, int d, int uplo, double *work,
    const double *seed, double *grad_x, double *grad_mu, double *grad_factor);
LOGPDF_API void comp_mixt_zero_mean_mult_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx, int k,
    const double *w, const double *factors, int d, int uplo, double *components,
    double *work, const double *seed, double *grad_x, double *grad_w,
    double *grad_factors);
LOGPDF_API void comp_mixt_mult_normal_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx, int k,
    const double *w, const double *means, const double *factors, int d,
    int uplo, double *components, double *work, const double *seed,
    double *grad_x, double *grad_w, double *grad_means, double *grad_factors);

/* Dirichlet: grad_x and grad_alpha k doubles each, either may be null:
 *   d/dx_j = (alpha_j - 1) / x_j,
 *   d/dalpha_j = psi(S) - psi(alpha_j) + ln x_j,  S = sum_j alpha_j,
 * the second without psi's large values from S = 10 on, so that it keeps
 * its digits near the mode of huge concentrations.  Example: x = (0.25,
 * 0.75), alpha = (2, 3): grad_x = (4, 8/3), grad_alpha = (psi(5) - psi(2)
 * + ln 0.25, psi(5) - psi(3) + ln 0.75) = (-0.30296..., 0.29565...).  The
 * batch twin's grad_x has n*k cells, row i (grad_x + i*k) seed[i] times
 * point i's, bit-identical to the per-point call's with seed null;
 * grad_alpha k shared cells. */
LOGPDF_API void comp_dirichlet_logpdf_grad(double *result, double *grad_x,
                                           double *grad_alpha, const double *x,
                                           const double *alpha, int k);
LOGPDF_API void comp_dirichlet_logpdf_n_grad(
    double *result, ptrdiff_t n, const double *x, ptrdiff_t ldx,
    const double *alpha, int k, const double *seed, double *grad_x,
    double *grad_alpha);

/* Wishart pair: grad_a and grad_b p*p doubles each, in the factors' layout,
 * grad_nu one double; any of them may be null.  The copied factor (A for
 * the Wishart, B for the inverse Wishart) enters the trace term as a whole
 * array, so every one of its elements gets that term's derivative; the
 * factor solved against gets its partials in the triangle its code names
 * and 0 in the other.  With W as the value twin leaves it in work, C the
 * copied factor in lower orientation, L the other's lower form and
 * Y = L^-T W:
 *   d/dC = -Y + diag(c / c_ii),  c = nu - p - 1 (Wishart) or nu (inverse),
 *   d/dL = lower triangle of Y W^T + diag(c' / l_ii),
 *          c' = -nu (Wishart) or -(nu + p + 1) (inverse),
 *   d/dnu = sum_i (ln(r_i^2 / 2) - psi(nu/2 - i/2)) / 2,  r_i = W_ii,
 * the last formed without psi's large values, so that it keeps its digits
 * for huge nu.  Example (the Wishart): A = [[2, 0], [1, 2]] (code 122),
 * B the identity, nu = 5: W = A, Y = A,
 *   grad_a = [[2/2 - 2, 0], [-1, 2/2 - 2]] = [[-1, 0], [-1, -1]],
 *   grad_b = [[4 - 5, 0], [2, 5 - 5]] = [[-1, 0], [2, 0]],
 *   grad_nu = (2 ln 2 - ln 2 - psi(5/2) + 2 ln 2 - ln 2 - psi(2)) / 2.
 * Given as A^T with code 121, grad_a is the transpose.  Values, lines and
 * NaN gradients for a bad code, p < 1 or a value that is not finite as for
 * the multivariate normal.  work: 2*p*p doubles; on return its first p*p
 * hold W, as the value twin leaves them, and the rest Y (NaN where the
 * value is not finite). */
LOGPDF_API void comp_wishart_logpdf_grad(double *result, double *grad_a,
                                         double *grad_b, double *grad_nu,
                                         const double *a, const double *b,
                                         double nu, int p, int uplo_a,
                                         int uplo_b, double *work);
LOGPDF_API void comp_inv_wishart_logpdf_grad(double *result, double *grad_a,
                                             double *grad_b, double *grad_nu,
                                             const double *a, const double *b,
                                             double nu, int p, int uplo_a,
                                             int uplo_b, double *work);

#ifdef __cplusplus
}
#endif

#endif /* LOGPDF_H */
