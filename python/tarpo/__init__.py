"""Tarpo for Python: NumPy arrays in and out of every routine of libTarpo.

Tarpo computes measures and models of dependence between variables:
empirical copulas and rank correlations, derivatives of Archimedean copula
generators with a safeguarded Newton inversion, conditional simulation in a
nested Gumbel copula, and Nadaraya-Watson kernel regression.

Quick start
-----------
>>> import numpy as np, tarpo
>>> rng = np.random.default_rng(1)
>>> x = rng.normal(size=200); y = x + rng.normal(size=200)
>>> tau = tarpo.kendall_tau(x, y)                  # also prints the value
>>> fit = tarpo.kernel_regression(x, y, np.linspace(-2, 2, 9), "gaussian",
...                               bandwidth=0.25)  # prints "Bandwidth = 0.25"

Routines
--------
One function per routine of the library (its C name in brackets):

Empirical copulas and ranks
    empirfunc [empirfunc], empircop [empircop], interpcop [interpcopR],
    rho_ec [rho_EC], tau_ec [tau_EC], joint_density [jointDensity],
    get2peaks [get2peaks]
Archimedean families
    phi_prime_bb1, phi_prime_prime_bb1, ... phi_prime_bb7,
    phi_prime_prime_bb7 [PhiPrimeBB1 ... PhiPrimePrimeBB7],
    phi_prime_gumbel, phi_prime_prime_gumbel, kc_gumbel, prime_kc_gumbel,
    inverse_deriv_phi_bb [inverseDerivPhiBB], cond_b6_prob [CondB6Prob],
    get_random_w_b6 [getRandomW_B6]
Kernel regression
    kernel1 ... kernel7 [kernel1 ... kernel7], kreg [kreg]

and, from raw data: kendall_tau, spearman_rho, paired_ranks,
kernel_regression, copula_grid, empirical_copula.

Conventions
-----------
* Sizes come from the arrays.  Inputs are converted once to contiguous
  float64 or int32 (any memory layout, any real dtype); outputs are new
  arrays, or an ``out=`` array where the routine adds to its output.
* Every length and shape is checked before the library is called, so no
  call reads or writes outside an array: a mismatch raises ``ValueError``
  naming the argument, a wrong dtype ``TypeError``.
* An ``out=`` array that overlaps an input is handled as NumPy's ufuncs do:
  the routine works on a copy, so the result is computed from the inputs as
  they were before the call.
* Masked arrays (``numpy.ma``) are refused with ``TypeError``: no routine
  honours a mask, so pass ``x.compressed()`` or ``x.filled(value)``.
  Booleans are refused where a count or a code is meant
  (``kernel_code=True``).
* Value routines (the generator derivatives, the kernels, ``cond_b6_prob``)
  take scalars or arrays and broadcast like ufuncs, one ctypes call per
  element.
* A failure inside the library raises :class:`TarpoError` from the call
  that failed, with the library's message; this holds when several threads
  call at once.  The package installs its own handler with
  ``tarpo_set_error_handler`` on loading the library; code that installs
  another handler in the same process takes those reports away from it.
* Console lines: some routines write a line on the process's standard
  output (file descriptor 1) or standard error, as the library documents
  (``rho_ec``, ``tau_ec``, ``kendall_tau``, ``spearman_rho``: the result;
  ``empirfunc``, ``empircop``: ``"Total length of the array  <n>"``;
  ``kreg``, ``kernel_regression``: ``"Bandwidth = <b>"``; ``interpcop``:
  queries outside its grid, on standard error).  They are written by the
  C library, not through ``sys.stdout``, so they are not captured by
  ``contextlib.redirect_stdout`` and may interleave with buffered Python
  output; redirect file descriptor 1 to silence them.

Finding the library
-------------------
On first use libTarpo is loaded from, in this order: the path in the
``TARPO_LIBRARY`` environment variable; ``libTarpo.so`` next to this
package; the build tree of the checkout (``build/libTarpo.so``); the
system's library path.  :func:`library_path` tells which one was loaded;
:class:`LibraryNotFoundError` lists every place looked at.
"""

from . import host
from ._console import set_console
from ._library import LibraryNotFoundError, TarpoError, library_path
from .archimedean import *  # noqa: F401,F403
from .archimedean import __all__ as _archimedean
from .correlation import *  # noqa: F401,F403
from .correlation import __all__ as _correlation
from .empirical import *  # noqa: F401,F403
from .empirical import __all__ as _empirical
from .kernel import *  # noqa: F401,F403
from .kernel import __all__ as _kernel

# The version of tarpo.h, the project's one source of it.
from ._symbols import VERSION as __version__

__all__ = ["TarpoError", "LibraryNotFoundError", "library_path", "set_console", "host",
           *_correlation, *_empirical, *_archimedean, *_kernel]
