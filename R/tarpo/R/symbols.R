# Generated from symbols/exports.tsv and include/tarpo.h by symbols/generate.cmake; do not edit.

# Every routine the package calls: its symbol and how it is called.  "host": every
# argument an address, called with .C; "value1".."value3": doubles by value, called
# over vectors by the bridge; "cond": the conditional probability routine, also
# through the bridge.
routine_table <- as.data.frame(matrix(c(
  "empirfunc", "empirfunc", "host",
  "empircop", "_Z8empircopPiS_S_", "host",
  "interpcopR", "interpcopR", "host",
  "rho_EC", "rho_EC", "host",
  "tau_EC", "tau_EC", "host",
  "jointDensity", "jointDensity", "host",
  "get2peaks", "_Z9get2peaksPdS_S_S_PiS_S0_S0_", "host",
  "PhiPrimeBB1", "_Z11PhiPrimeBB1ddd", "value3",
  "PhiPrimePrimeBB1", "_Z16PhiPrimePrimeBB1ddd", "value3",
  "PhiPrimeBB2", "_Z11PhiPrimeBB2ddd", "value3",
  "PhiPrimePrimeBB2", "_Z16PhiPrimePrimeBB2ddd", "value3",
  "PhiPrimeBB3", "_Z11PhiPrimeBB3ddd", "value3",
  "PhiPrimePrimeBB3", "_Z16PhiPrimePrimeBB3ddd", "value3",
  "PhiPrimeBB6", "_Z11PhiPrimeBB6ddd", "value3",
  "PhiPrimePrimeBB6", "_Z16PhiPrimePrimeBB6ddd", "value3",
  "PhiPrimeBB7", "_Z11PhiPrimeBB7ddd", "value3",
  "PhiPrimePrimeBB7", "_Z16PhiPrimePrimeBB7ddd", "value3",
  "PhiPrimeGumbel", "_Z14PhiPrimeGumbeldd", "value2",
  "PhiPrimePrimeGumbel", "_Z19PhiPrimePrimeGumbeldd", "value2",
  "KCGumbel", "_Z8KCGumbeldd", "value2",
  "PrimeKCGumbel", "_Z13PrimeKCGumbeldd", "value2",
  "inverseDerivPhiBB", "inverseDerivPhiBB", "host",
  "CondB6Prob", "_Z10CondB6ProbdddddPdS_", "cond",
  "getRandomW_B6", "_Z13getRandomW_B6PdPiS_S_S_S_S_S_S_S0_S0_", "host",
  "kernel1", "_Z7kernel1d", "value1",
  "kernel2", "_Z7kernel2d", "value1",
  "kernel3", "_Z7kernel3d", "value1",
  "kernel4", "_Z7kernel4d", "value1",
  "kernel5", "_Z7kernel5d", "value1",
  "kernel6", "_Z7kernel6d", "value1",
  "kernel7", "_Z7kernel7d", "value1",
  "kreg", "kreg", "host"),
  ncol = 3L, byrow = TRUE, dimnames = list(NULL, c("routine", "symbol", "kind"))),
  stringsAsFactors = FALSE)

routine_symbols <- structure(routine_table$symbol, names = routine_table$routine)

# enum tarpo_family: the family codes of inverseDerivPhiBB.
family_codes <- c(
  bb1 = 1L,
  bb2 = 2L,
  bb3 = 3L,
  bb6 = 6L,
  bb7 = 7L,
  gumbel = 8L,
  gumbel_kendall = 9L)

# enum tarpo_kernel: the kernel codes of kreg.
kernel_codes <- c(
  box = 1L,
  cosine = 2L,
  triangular = 3L,
  epanechnikov = 4L,
  biweight = 5L,
  triweight = 6L,
  gaussian = 7L)

# enum tarpo_newton_outcome: the status codes of the Newton solvers.
newton_outcome_codes <- c(
  step_limit = 0L,
  converged = 1L,
  step_only = 2L,
  step_not_small = 3L)
