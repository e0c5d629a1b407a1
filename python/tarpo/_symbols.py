# Generated from symbols/exports.tsv and include/tarpo.h by symbols/generate.cmake; do not edit.
"""The library's version, routine symbols and codes."""

VERSION = "0.1.0"

# C name: dynamic symbol, for every routine a host calls.
ROUTINE_SYMBOLS = {
    "tarpo_set_error_handler": "tarpo_set_error_handler",
    "tarpo_set_console_handler": "tarpo_set_console_handler",
    "empirfunc": "empirfunc",
    "empircop": "_Z8empircopPiS_S_",
    "interpcopR": "interpcopR",
    "rho_EC": "rho_EC",
    "tau_EC": "tau_EC",
    "jointDensity": "jointDensity",
    "get2peaks": "_Z9get2peaksPdS_S_S_PiS_S0_S0_",
    "PhiPrimeBB1": "_Z11PhiPrimeBB1ddd",
    "PhiPrimePrimeBB1": "_Z16PhiPrimePrimeBB1ddd",
    "PhiPrimeBB2": "_Z11PhiPrimeBB2ddd",
    "PhiPrimePrimeBB2": "_Z16PhiPrimePrimeBB2ddd",
    "PhiPrimeBB3": "_Z11PhiPrimeBB3ddd",
    "PhiPrimePrimeBB3": "_Z16PhiPrimePrimeBB3ddd",
    "PhiPrimeBB6": "_Z11PhiPrimeBB6ddd",
    "PhiPrimePrimeBB6": "_Z16PhiPrimePrimeBB6ddd",
    "PhiPrimeBB7": "_Z11PhiPrimeBB7ddd",
    "PhiPrimePrimeBB7": "_Z16PhiPrimePrimeBB7ddd",
    "PhiPrimeGumbel": "_Z14PhiPrimeGumbeldd",
    "PhiPrimePrimeGumbel": "_Z19PhiPrimePrimeGumbeldd",
    "KCGumbel": "_Z8KCGumbeldd",
    "PrimeKCGumbel": "_Z13PrimeKCGumbeldd",
    "inverseDerivPhiBB": "inverseDerivPhiBB",
    "CondB6Prob": "_Z10CondB6ProbdddddPdS_",
    "getRandomW_B6": "_Z13getRandomW_B6PdPiS_S_S_S_S_S_S_S0_S0_",
    "kernel1": "_Z7kernel1d",
    "kernel2": "_Z7kernel2d",
    "kernel3": "_Z7kernel3d",
    "kernel4": "_Z7kernel4d",
    "kernel5": "_Z7kernel5d",
    "kernel6": "_Z7kernel6d",
    "kernel7": "_Z7kernel7d",
    "kreg": "kreg",
    "tarpo_status_name": "tarpo_status_name",
    "tarpo_correlation": "tarpo_correlation",
    "tarpo_correlation_matrix": "tarpo_correlation_matrix",
    "tarpo_nested_gumbel_draws": "tarpo_nested_gumbel_draws",
    "tarpo_generator_values": "tarpo_generator_values",
    "tarpo_kernel_values": "tarpo_kernel_values",
    "tarpo_cond_b6_prob_values": "tarpo_cond_b6_prob_values",
    "tarpo_pseudo_observations": "tarpo_pseudo_observations",
    "tarpo_empirical_copula": "tarpo_empirical_copula",
    "tarpo_empirical_copula_at_sample": "tarpo_empirical_copula_at_sample",
    "tarpo_kernel_regression": "tarpo_kernel_regression",
    "tarpo_kernel_regression_sums": "tarpo_kernel_regression_sums",
    "tarpo_kernel_regression_cv": "tarpo_kernel_regression_cv",
    "tarpo_kernel_regression_bandwidths": "tarpo_kernel_regression_bandwidths",
}

# enum tarpo_family: the family codes of inverseDerivPhiBB.
FAMILY_CODES = {
    "bb1": 1,
    "bb2": 2,
    "bb3": 3,
    "bb6": 6,
    "bb7": 7,
    "gumbel": 8,
    "gumbel_kendall": 9,
}

# enum tarpo_kernel: the kernel codes of kreg.
KERNEL_CODES = {
    "box": 1,
    "cosine": 2,
    "triangular": 3,
    "epanechnikov": 4,
    "biweight": 5,
    "triweight": 6,
    "gaussian": 7,
}

# enum tarpo_newton_outcome: the status codes of the Newton solvers.
NEWTON_OUTCOME_CODES = {
    "step_limit": 0,
    "converged": 1,
    "step_only": 2,
    "step_not_small": 3,
}
