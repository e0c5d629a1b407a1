"""The host routines of libTarpo, one wrapper each, exactly as the library
defines them: the 35 routines of ``tarpo.h`` under their Python names.

The value routines here call the scalar routine once per element (the
array forms in the ``tarpo`` namespace give the same bits in one call);
the others are the very functions of the ``tarpo`` namespace.  Besides
them, ``kernel_regression`` is the former ``tarpo.kernel_regression`` on
``kreg``.  Console lines of these routines go where
:func:`tarpo.set_console` says."""

from .archimedean import HOST_GENERATORS, get_random_w_b6, inverse_deriv_phi_bb
from .archimedean import host_cond_b6_prob as cond_b6_prob
from .empirical import empircop, empirfunc, get2peaks, interpcop, joint_density, rho_ec, tau_ec
from .kernel import HOST_KERNEL_FUNCTIONS, kernel_regression, kreg

(phi_prime_bb1, phi_prime_prime_bb1, phi_prime_bb2, phi_prime_prime_bb2, phi_prime_bb3,
 phi_prime_prime_bb3, phi_prime_bb6, phi_prime_prime_bb6, phi_prime_bb7, phi_prime_prime_bb7,
 phi_prime_gumbel, phi_prime_prime_gumbel, kc_gumbel, prime_kc_gumbel) = HOST_GENERATORS.values()
kernel1, kernel2, kernel3, kernel4, kernel5, kernel6, kernel7 = HOST_KERNEL_FUNCTIONS.values()

__all__ = [
    "empirfunc", "empircop", "interpcop", "rho_ec", "tau_ec", "joint_density", "get2peaks",
    *HOST_GENERATORS, "inverse_deriv_phi_bb", "cond_b6_prob", "get_random_w_b6",
    *HOST_KERNEL_FUNCTIONS, "kreg", "kernel_regression",
]
