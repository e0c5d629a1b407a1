/*
 * tarpo.h -- the host's manual for the Tarpo shared library (libTarpo.so).
 *
 * Tarpo computes measures and models of dependence between variables:
 * empirical copulas and rank correlations, derivatives of Archimedean copula
 * generators with a safeguarded Newton inversion, conditional simulation in a
 * nested Gumbel copula, and Nadaraya-Watson kernel regression.
 *
 * Calling conventions
 *   - Host routines take every argument by address: one 32-bit `int` or one
 *     `double`, or a flat, contiguous, 0-based array of them.  They read their
 *     sizes once, write only the outputs named below and return nothing.
 *   - Value routines take doubles by value and return a double.
 *   - Plain symbols are the routine's name (declared `extern "C"` below and
 *     callable from C).  Typed symbols carry their parameter types in the
 *     Itanium C++ mangling; a C host looks them up by the `TARPO_SYM_*` names
 *     of tarpo_symbols.h (see Exports at the end of this file), a C++ host
 *     simply calls the declarations in the C++ section.
 *   - Nothing is remembered between calls and no thread is started.  Any
 *     number of threads may call routines at once; only their console lines
 *     share standard output.
 *   - Inputs are not validated beyond what each routine states: sort order,
 *     array lengths and parameter ranges are the caller's duty.
 *
 * Failures
 *   A routine that gives up abandons its computation, writes nothing further
 *   into its outputs (outputs written before the failure stay), releases its
 *   scratch memory and returns normally.  The message text reaches the host:
 *     - by default as a line "tarpo: <message>" on standard error;
 *     - or through a handler installed with tarpo_set_error_handler().
 *   Messages: "2D range error: dimension 1", "2D range error: dimension 2",
 *   "Division by zero in the kernel computation. \n" (ends with a blank and a
 *   newline), and "out of memory" when scratch memory cannot be had.
 *
 * Console
 *   A few routines write a line on standard output through the C++ stream
 *   (doubles in the default six-significant-digit general format, a newline
 *   and a flush), or a short text through printf with no newline; each
 *   routine's entry says which.  A handler installed with
 *   tarpo_set_console_handler() receives these texts instead.  A stream
 *   whose reader has gone (a closed pipe) costs the text, not the process:
 *   SIGPIPE is blocked on the calling thread around the write and the one it
 *   raised is consumed, and text that can no longer be delivered is dropped
 *   from the standard output buffer.
 */
#ifndef TARPO_H
#define TARPO_H

#if defined(_WIN32)
#define TARPO_API
#else
#define TARPO_API __attribute__((visibility("default")))
#endif

/* ---- Version ------------------------------------------------------------ */

/* The one source of the version: the build, tarpo.pc and both packages read it. */
#define TARPO_VERSION_MAJOR 0
#define TARPO_VERSION_MINOR 1
#define TARPO_VERSION_PATCH 0
#define TARPO_VERSION_NUMBER \
  (TARPO_VERSION_MAJOR * 10000 + TARPO_VERSION_MINOR * 100 + TARPO_VERSION_PATCH)

/* ---- Codes --------------------------------------------------------------- */

/* `family` of inverseDerivPhiBB; any other value solves nothing. */
enum tarpo_family {
  TARPO_FAMILY_BB1 = 1,
  TARPO_FAMILY_BB2 = 2,
  TARPO_FAMILY_BB3 = 3,
  TARPO_FAMILY_BB6 = 6,
  TARPO_FAMILY_BB7 = 7,
  TARPO_FAMILY_GUMBEL = 8,        /* phi'(t) of the Gumbel generator */
  TARPO_FAMILY_GUMBEL_KENDALL = 9 /* the Gumbel Kendall function K(t) */
};

/* `kernelCode` of kreg and the kernelN value routines. */
enum tarpo_kernel {
  TARPO_KERNEL_BOX = 1,
  TARPO_KERNEL_COSINE = 2,
  TARPO_KERNEL_TRIANGULAR = 3,
  TARPO_KERNEL_EPANECHNIKOV = 4,
  TARPO_KERNEL_BIWEIGHT = 5,
  TARPO_KERNEL_TRIWEIGHT = 6,
  TARPO_KERNEL_GAUSSIAN = 7
};

/* Per-target `status` of inverseDerivPhiBB and getRandomW_B6. */
enum tarpo_newton_outcome {
  TARPO_NEWTON_STEP_LIMIT = 0,    /* step limit reached (or nothing to solve) */
  TARPO_NEWTON_CONVERGED = 1,     /* last step and last residual below tolerance */
  TARPO_NEWTON_STEP_ONLY = 2,     /* last step below stepTol, residual not */
  TARPO_NEWTON_STEP_NOT_SMALL = 3 /* stopped with the last step not below stepTol */
};

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error reporting and console --------------------------------------- */

/* Called on the failing routine's thread with the message text and the
 * context given at installation, after scratch memory is released and before
 * the routine returns. */
typedef void (*tarpo_error_handler)(const char* message, void* context);

/* Installs `handler` for every later failure in the process; NULL restores
 * the default report on standard error.  Safe to call while other threads
 * are inside routines.  Once it has returned, the previous handler is never
 * called again, so its context may be freed: it waits for the calls of the
 * previous handler that are in flight on other threads, so a handler that
 * blocks delays it.  A handler must not itself install a handler (it would
 * wait for itself); installers on several threads take turns. */
TARPO_API void tarpo_set_error_handler(tarpo_error_handler handler, void* context);

/* `stream` of a console handler: where the text would have been written. */
enum tarpo_console_stream { TARPO_CONSOLE_STDOUT = 1, TARPO_CONSOLE_STDERR = 2 };

/* Called on the routine's thread, in place of the write, with one console
 * text exactly as it would have been written (stream lines with their
 * newline, print texts without one), NUL-terminated, and the context given
 * at installation.  The text lives until the handler returns. */
typedef void (*tarpo_console_handler)(const char* text, int stream, void* context);

/* Installs `handler` for every later console text of the routines: the
 * stream lines "Total length of the array  <n>", "<value>" and
 * "Bandwidth = <value>" (stream 1), " Error in the choice of kernel"
 * (stream 1) and "Problem in I and J: ..." (stream 2).  Nothing of them then
 * reaches the process's streams; the default failure report "tarpo: ..."
 * still goes to standard error (install an error handler for it).  NULL
 * restores writing on the streams.  The same promises as
 * tarpo_set_error_handler: safe while other threads are inside routines,
 * the previous handler is never called once it has returned, and a handler
 * must not install a handler. */
TARPO_API void tarpo_set_console_handler(tarpo_console_handler handler, void* context);

/* ---- Empirical copula toolkit ------------------------------------------ */

/* empirfunc: places ascending `values` (nValues) against an ascending
 * `sample` (nSample).  stepIndex[i] (out, nValues ints) becomes the smallest
 * j with sample[j] > values[i]; values at or above the sample's largest
 * element, and every value after them, are left as the host gave them.
 * Console: "Total length of the array  <nSample>" on entry.  No failure. */
TARPO_API void empirfunc(const double* values, const double* sample, const int* nValues,
                         const int* nSample, int* stepIndex);

/* interpcopR: bilinear interpolation of the empirical copula at the m query
 * points (uQuery[k], vQuery[k]) on the grid of step h = 1/(K - 2).
 *   xSorted, ySorted (in, K doubles): grid lines and point coordinates;
 *   yIndex (in, K ints): position in ySorted of point j's second coordinate;
 *   gridSize: K; nQuery: m; copulaOut (out, m doubles).
 * I = floor(u * N) and J = floor(v * N) (-2147483648 when the product is
 * NaN, infinite or outside the int range); sample positions 1 to
 * min(max(I, J) + 1, K - 1) are examined, so that with ascending, distinct
 * coordinates each node count is the number of sample points at or below
 * the node.  (Earlier builds stopped at max(I, J) and left the point on a
 * cell's upper lines out of its upper nodes.)  A query outside the grid is
 * reported on standard error as "Problem in I and J: I <I>   J <J>  " (no
 * newline) and gets NaN; a query
 * that reads a yIndex entry outside 0..K-1 (right edge I = K-1, or interior)
 * gets NaN; with K <= 2 every query gets NaN and nothing else is read or
 * reported.  Nothing is read outside the three arrays.  No failure. */
TARPO_API void interpcopR(const double* xSorted, const double* ySorted, const int* yIndex,
                          const int* gridSize, const double* uQuery, const double* vQuery,
                          const int* nQuery, double* copulaOut);

/* rho_EC: Spearman's rho of n pairs given by ranks: ranks[i] (in, n ints) is
 * the 0-based rank of the second variable for the pair whose first variable
 * has rank i.  The first two arguments are not read.  Stores the result in
 * *rho and writes it as a console line.  Repeated ranks are accepted and give
 * the value of the empirical-copula count table (n = 2 with (0, 0): 3).
 * Failures, before anything is stored or written: |n| >= 23080 "out of
 * memory"; then n <= 0 "2D range error: dimension 1"; then a rank outside
 * 0..n-1 "2D range error: dimension 2". */
TARPO_API void rho_EC(const void* unused1, const void* unused2, const int* ranks, const int* n,
                      double* rho);

/* tau_EC: Kendall's tau of n pairs given by ranks (any int values; equal
 * values count as discordant).  The first two arguments are not read.  Stores
 * the result in *tau and writes it as a console line.  n = 0 or 1 gives NaN,
 * a negative n gives 0.  No failure: the pair count takes O(n log n) time
 * with 8n bytes of scratch memory; when that cannot be had, O(n log^2 n)
 * with one 4n-byte copy (and a spare of about 4 sqrt(n) bytes if there is
 * one); only without room for the copy, the O(n^2) pairwise count.  The
 * result is the same in every case. */
TARPO_API void tau_EC(const void* unused1, const void* unused2, const int* ranks, const int* n,
                      double* tau);

/* jointDensity: adds n points (xData[i], yData[i]) into an m x m histogram.
 * Bin a of x is (xBreaks[a] - xShift, xBreaks[a+1] - xShift]; the last bin
 * m-1 is unbounded above; likewise for y.  histCounts (in/out, m*m doubles,
 * x bin fastest: cell a + m*b) is only added to.  A point with no bin in a
 * coordinate (at or below the first shifted break, NaN, or m <= 0) is
 * skipped.  The seventh argument is not read.  No failure. */
TARPO_API void jointDensity(const double* xData, const double* yData, const int* nData,
                            const double* xBreaks, const double* yBreaks, const int* nBins,
                            const void* unused, double* histCounts, const double* xShift,
                            const double* yShift);

/* ---- Archimedean copula families --------------------------------------- */

/* inverseDerivPhiBB: for each of `count` targets solves g(t) = targets[i] by
 * a safeguarded Newton iteration, where (g, g') is chosen by `family` (enum
 * tarpo_family): 1 BB1, 2 BB2, 3 BB3, 6 BB6, 7 BB7, 8 Gumbel (g = phi'),
 * 9 Gumbel Kendall function (g = K).  The first target starts at t = 0.5,
 * each later one at the previous result (at 0.5 again when that result is not
 * a number).  tOut (out, count doubles): last iterate; status (out, count
 * ints, enum tarpo_newton_outcome): 0 step limit reached or unknown family,
 * 1 step and residual below their tolerances, 2 step below stepTol only,
 * 3 stopped with the step not below stepTol.  Each step safeguards its Newton
 * point into [0, 1]: below 0 it halves t, above 1 it goes halfway to 1.
 * count <= 0 writes nothing; maxIter <= 0 takes no step (t 0.5, status 0);
 * theta is not used by 8 and 9.  No failure, no console output.
 * Family 8 with 1 <= delta <= 100 evaluates phi' and phi'' by a
 * low-latency log/pow pair (two-part logarithms, one exponential) within 4
 * and 6 ulp of PhiPrimeGumbel and PhiPrimePrimeGumbel; against a solver
 * calling those, a converged root is within 8 ulp, and a code differs only
 * where a step lands within a part in 10^4 of stepTol or a residual within
 * rounding of residualTol (16 ulp of the target and of t times the slope).
 * Every other family and other delta give the bits of a solver calling the
 * exported derivatives.  The targets are solved side by side in vector lanes,
 * each from a guess of where the one before ends, and again from the true end
 * wherever the guess missed it by a bit; the results are the serial chain's. */
TARPO_API void inverseDerivPhiBB(const double* targets, const int* count, const double* delta,
                                 const double* theta, double* tOut, const int* family,
                                 const double* stepTol, const double* residualTol,
                                 const int* maxIter, int* status);

/* ---- Kernel regression -------------------------------------------------- */

/* kreg: Nadaraya-Watson estimate at nEval points from nDesign design points
 * in nDims coordinates.
 *   designPoints (in, nDesign*nDims, column after column: coordinate k of
 *   point i at k*nDesign + i); responses (in, nDesign); evalPoints (in,
 *   nEval*nDims, column after column); estimates (out, nEval).
 *   kernelCode 1..7: 1 box, 2 cosine, 3 triangular (argument distance /
 *   bandwidth), 4 Epanechnikov, 5 biweight, 6 triweight, 7 Gaussian
 *   (argument squared distance / bandwidth).
 * Console: "Bandwidth = <bandwidth>" on entry; a code outside 1..7 prints
 * " Error in the choice of kernel" (no newline) and returns with estimates
 * untouched.  Failures: a zero weight sum at point j gives
 * "Division by zero in the kernel computation. \n" (estimates before j
 * stay); a scratch matrix that is too large or of negative size gives
 * "out of memory" (after the bandwidth line, before anything is written).
 * Precision: kernels 1 and 3 to 6 give the bits of the plain loop (sums over
 * the design points in ascending order, a true division by the bandwidth) on
 * every processor; kernels 2 and 7 compute each weight by a vectorised cosine
 * or exponential within 2 ulp of the correctly rounded value (fused
 * multiply-adds where the processor has them), so each weight is within 4 ulp
 * of kernel2's or kernel7's.  An estimate then differs from the plain loop's
 * by at most (8 + n) * 2^-52 * S / W + n * 2^-1071 * Y / W, with n = nDesign,
 * W = sum(w), S = sum(w |y|) and Y = max |y|: a few ulp while the weights are
 * normal, and up to hundreds or thousands of ulp when they are subnormal
 * (below 2.2e-308), whose ulp is 2^-1074 whatever their size.  For the same
 * reason a weight sum within a few multiples of 2^-1074 of zero may be zero
 * on one side only, so the division-by-zero failure there may differ. */
TARPO_API void kreg(const double* designPoints, const double* responses, const double* evalPoints,
                    double* estimates, const int* nDesign, const int* nDims, const int* nEval,
                    const int* kernelCode, const double* bandwidth);

#ifdef __cplusplus
} /* extern "C" */

/* ---- Typed routines (C++ linkage) --------------------------------------- */

/* empircop: two-dimensional cumulative sums of an n x n table of counts
 * (row after row): cumCounts[r*n + c] = sum of cellCounts over r' <= r,
 * c' <= c, in 32-bit arithmetic that wraps on overflow.
 * Console: "Total length of the array  <n>" on entry.  No failure. */
TARPO_API void empircop(int* nGrid, int* cellCounts, int* cumCounts);

/* get2peaks: groups consecutive points of ascending binCoord (n of them)
 * whose whole parts agree, and writes for the k-th group the largest and
 * second largest heights into largest[k] and secondLargest[k] (G slots).
 * Unfilled entries keep the sentinels -9999 (first group) or -999 (later
 * groups); points after the G-th group are not read.  *gapFlag is set to 1
 * when a later group lands in a slot whose index differs from its bin; it is
 * never cleared.  A binCoord whose whole part is NaN or outside the int range
 * has the bin -2147483648, which it does not lie in: it closes every remaining
 * slot with -999.  G <= 0 reads and writes nothing.  The sixth argument is not
 * read.  No failure. */
TARPO_API void get2peaks(double* binCoord, double* heights, double* largest, double* secondLargest,
                         int* nGroups, double* unused, int* nPoints, int* gapFlag);

/* Generator derivatives: phi'(t) and phi''(t) of each family.  The closed
 * forms are rearranged so that no difference of nearly equal terms remains
 * (t^(-theta) - 1 is expm1(-theta log t), 1 - t enters through log1p(-t),
 * 1 - (1 - t)^theta through expm1).  Where every factor is positive
 * (Gumbel, BB1, BB6, BB7) each derivative is the exponential of one sum of
 * logarithms carried as a double-double in double arithmetic and rounded
 * once; BB2 and BB3 are evaluated in long double.  Over each
 * family's copula range (BB1: delta >= 1, theta > 0; BB2: delta > 0,
 * theta > 0; BB3: delta > 0, theta >= 1; BB6: delta >= 1, theta >= 1; BB7:
 * delta > 0, theta >= 1; Gumbel: delta >= 1) and t in (0, 1), each of the
 * twelve is within 2 ulp of its exact value wherever that value is a normal
 * double; where it overflows the result is an infinity, where it underflows
 * a subnormal or 0.  docs/accuracy.md lists the measured errors (at most
 * 1.5 ulp).  At t = 0, t = 1 and outside (0, 1) the results are what IEEE
 * arithmetic gives on these forms: PhiPrimeBB3 keeps its quotient by
 * t log(t), which is 0/0 = NaN at t = 1; BB2 and BB6 at t = 0 and BB6 and
 * BB7 at t = 1 give the limits.  The argument order is (t, delta, theta). */
TARPO_API double PhiPrimeBB1(double t, double delta, double theta);
TARPO_API double PhiPrimePrimeBB1(double t, double delta, double theta);
TARPO_API double PhiPrimeBB2(double t, double delta, double theta);
TARPO_API double PhiPrimePrimeBB2(double t, double delta, double theta);
TARPO_API double PhiPrimeBB3(double t, double delta, double theta);
TARPO_API double PhiPrimePrimeBB3(double t, double delta, double theta);
TARPO_API double PhiPrimeBB6(double t, double delta, double theta);
TARPO_API double PhiPrimePrimeBB6(double t, double delta, double theta);
TARPO_API double PhiPrimeBB7(double t, double delta, double theta);
TARPO_API double PhiPrimePrimeBB7(double t, double delta, double theta);
TARPO_API double PhiPrimeGumbel(double t, double delta);
TARPO_API double PhiPrimePrimeGumbel(double t, double delta);
/* Kendall function of the Gumbel family, K(t) = t - t log(t) / delta, and
 * K'(t) = (delta - 1 - log(t)) / delta, each formed in double-double
 * arithmetic and rounded once:
 * within 2 ulp for delta >= 1 and t in (0, 1) (measured at most 0.5 ulp). */
TARPO_API double KCGumbel(double t, double delta);
TARPO_API double PrimeKCGumbel(double t, double delta);

/* CondB6Prob: P(W <= w | U = u, V = v) in the nested Gumbel copula with outer
 * parameter outerTheta and inner parameter innerTheta, written to *prob, and
 * its derivative in w, written to *probDeriv (in that order).  The closed
 * forms have the terms in (-ln w)^outerTheta gathered, so that no term is
 * negative for innerTheta >= outerTheta >= 1; for 1 < outerTheta <=
 * innerTheta <= 2^64 and u, v, w in (0, 1) each output is the exponential
 * of one double-double sum of logarithms, rounded once, except where
 * X = ((-ln u)^innerTheta + (-ln v)^innerTheta)^(1/innerTheta) or
 * (X^outerTheta + (-ln w)^outerTheta)^(1/outerTheta) exceeds 32 (u, v or w
 * below e^-32, or below e^-16 for some parameters): there, at the ends of
 * (0, 1) and beyond, for NaN, outerTheta = 1 and other parameters the forms
 * are evaluated in long double.  With
 * innerTheta >= outerTheta >= 1, outerTheta <= 64 and u, v, w in (0, 1)
 * both outputs are within 2 ulp of their exact values wherever those are
 * normal doubles (docs/accuracy.md: at most 0.8 ulp; 1.9 at (64, 128)).
 * Beyond, the logarithms' error (about 2^-56 of their size) grows with
 * outerTheta: measured at most 2.6 and 5.7 ulp at (outerTheta, innerTheta) =
 * (128, 256), 3.0 and 9.1 at (300, 600), 22 at (1000, 10^4). */
TARPO_API void CondB6Prob(double u, double v, double w, double outerTheta, double innerTheta,
                          double* prob, double* probDeriv);

/* getRandomW_B6: for each of `count` draws solves CondB6Prob(u[i], v[i], w) =
 * targets[i] for w by a safeguarded Newton iteration starting at 0.5.
 * wOut (out, count doubles), status (out, count ints) with the outcome codes
 * of inverseDerivPhiBB (0 means the step limit was reached).  count <= 0
 * writes nothing.  No failure, no console output.  For 1 < outerTheta <=
 * innerTheta the draws run side by side in vector lanes, each step
 * evaluating the conditional probability in double precision: within 12 ulp
 * of CondB6Prob's value and 16 ulp of its derivative (measured at most 8 and
 * 11), and CondB6Prob's own arithmetic where u, v or w is outside (0, 1) or
 * below e^-32.  Against a solver calling CondB6Prob at every step, a draw's
 * code differs only where a step or residual lands within rounding of its
 * tolerance (or a Newton point exactly on 0 or 1); a converged w differs by
 * at most about 64 eps / probDeriv; a draw that reaches the step limit
 * without settling (see below) can end elsewhere.  The draws do not depend
 * on each other or on their position, and are the same bits on every
 * processor of one instruction set (AVX-512, AVX2 with FMA, or the base
 * set); between sets the last bits can differ.  Other parameters
 * use CondB6Prob's arithmetic at every step.
 * Convergence is not assured: the Newton iteration can cycle.  With uniform
 * random targets, tolerances 1e-10 and 100 steps, about 0.5% of the
 * draws at (outer, inner) = (7, 9.5), 1.6% at (10, 15) and 0.15% at (2, 6)
 * end with code 0 and a residual |P(w) - target| up to 0.98, and more steps
 * do not help.  Such a w is not a draw of W: check `status` and discard or
 * redraw, or draw with tarpo_nested_gumbel_draws, which always converges. */
TARPO_API void getRandomW_B6(double* targets, int* count, double* u, double* v, double* outerTheta,
                             double* innerTheta, double* wOut, double* stepTol, double* residualTol,
                             int* maxIter, int* status);

/* Kernels: 1 box 0.5 on 0 < x < 1; 2 cos(1.570796325 x) on 0 < x < 1;
 * 3 1 - |x| on 0 < x < 1; 4 1 - x, 5 (1 - x)^2, 6 (1 - x)^3 on x < 1;
 * 7 exp(-x / 2) everywhere.  Elsewhere 0; NaN gives 0 (kernel7: NaN). */
TARPO_API double kernel1(double x);
TARPO_API double kernel2(double x);
TARPO_API double kernel3(double x);
TARPO_API double kernel4(double x);
TARPO_API double kernel5(double x);
TARPO_API double kernel6(double x);
TARPO_API double kernel7(double x);

#endif /* __cplusplus */

/* ---- Function types, for hosts that look routines up with dlsym() ---- */
typedef void tarpo_empirfunc_fn(const double*, const double*, const int*, const int*, int*);
typedef void tarpo_empircop_fn(int*, int*, int*);
typedef void tarpo_interpcopR_fn(const double*, const double*, const int*, const int*,
                                 const double*, const double*, const int*, double*);
/* rho_EC and tau_EC */
typedef void tarpo_rank_correlation_fn(const void*, const void*, const int*, const int*, double*);
typedef void tarpo_jointDensity_fn(const double*, const double*, const int*, const double*,
                                   const double*, const int*, const void*, double*, const double*,
                                   const double*);
typedef void tarpo_get2peaks_fn(double*, double*, double*, double*, int*, double*, int*, int*);
typedef void tarpo_inverseDerivPhiBB_fn(const double*, const int*, const double*, const double*,
                                        double*, const int*, const double*, const double*,
                                        const int*, int*);
typedef void tarpo_getRandomW_B6_fn(double*, int*, double*, double*, double*, double*, double*,
                                    double*, double*, int*, int*);
typedef void tarpo_kreg_fn(const double*, const double*, const double*, double*, const int*,
                           const int*, const int*, const int*, const double*);
/* PhiPrimeBB1 ... PhiPrimePrimeBB7: (t, delta, theta) */
typedef double tarpo_generator_fn(double, double, double);
/* PhiPrimeGumbel, PhiPrimePrimeGumbel, KCGumbel, PrimeKCGumbel: (t, delta) */
typedef double tarpo_gumbel_fn(double, double);
/* kernel1 ... kernel7 */
typedef double tarpo_kernel_fn(double);
typedef void tarpo_CondB6Prob_fn(double, double, double, double, double, double*, double*);
typedef void tarpo_set_error_handler_fn(tarpo_error_handler, void*);
typedef void tarpo_set_console_handler_fn(tarpo_console_handler, void*);

/* ---- Exports ------------------------------------------------------------
 *
 * libTarpo.so exports these symbols:
 *   common       tarpo_set_error_handler, tarpo_set_console_handler; main, error
 *                and Array_error (below)
 *   empirical    empirfunc, empircop*, interpcopR, rho_EC, tau_EC, jointDensity,
 *                get2peaks*
 *   archimedean  PhiPrimeBB1* ... PhiPrimePrimeBB7*, PhiPrimeGumbel*,
 *                PhiPrimePrimeGumbel*, KCGumbel*, PrimeKCGumbel*,
 *                inverseDerivPhiBB, CondB6Prob*, getRandomW_B6*
 *   regression   kernel1* ... kernel7*, kreg
 * A plain symbol is the routine's name.  A typed one (marked *) is named by
 * its TARPO_SYM_* macro, defined in tarpo_symbols.h (included below) next to
 * the routine's function type; for example
 *   tarpo_empircop_fn* empircop = (tarpo_empircop_fn*)dlsym(lib, TARPO_SYM_EMPIRCOP);
 *
 * The rest of the table is not for hosts to call (tarpo_symbols.h lists
 * these symbols too):
 *   main         takes nothing, does nothing and returns 0; no routine
 *                depends on it.
 *   error        the typed `void error(char*)`: raises the failure type
 *                Array_error carrying a copy of the text.  The routines use it
 *                internally to give up, and each routine's boundary turns it
 *                into the report described under Failures; hosts never call it.
 *   Array_error  the failure type's two destructor symbols and its type
 *                information (type record and type name), exported so that the
 *                type keeps one identity across the library and anything
 *                linked with it.
 * Nothing else is exported, except that a C++ runtime may add one member of
 * its character classification facet (std::ctype<char>::do_widen), which no
 * host calls.
 *
 * The table is kept in symbols/exports.tsv of the source tree; the build
 * derives the linker's export list and tarpo_symbols.h from it, and a test
 * compares it with the built library. */
#include "tarpo_api.h"
#include "tarpo_symbols.h"

#endif /* TARPO_H */
