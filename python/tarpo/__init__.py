"""Tarpo for Python: dependence analysis on NumPy arrays and pandas frames.

Tarpo computes measures and models of dependence between variables: rank
correlations and empirical copulas, derivatives of Archimedean copula
generators with a safeguarded Newton inversion, conditional simulation in a
nested Gumbel copula, and Nadaraya-Watson kernel regression.

Quick start
-----------
>>> import numpy as np, tarpo
>>> rng = np.random.default_rng(1)
>>> x = rng.normal(size=200); y = np.round(x + rng.normal(size=200))  # ties
>>> tau = tarpo.kendall_tau(x, y)            # tau-b, as scipy.stats.kendalltau
>>> rho = tarpo.spearman_rho(x, y)           # average ranks, as spearmanr
>>> matrix = tarpo.corr(np.column_stack([x, y, x * y]), "kendall")
>>> w = tarpo.nested_gumbel_conditional(0.3, 0.8, 2.0, 6.0, size=1000,
...                                     random_state=7)

Routines
--------
Statistics of raw data (the workload API of the library)
    kendall_tau (tau-b or tau-a), spearman_rho, corr (all pairs of columns
    of an array or DataFrame), pseudo_observations,
    nested_gumbel_conditional (draws that always converge)
Value routines over arrays (one library call per array, bit for bit the
scalar routine's values)
    phi_prime_bb1, phi_prime_prime_bb1, ... phi_prime_bb7,
    phi_prime_prime_bb7, phi_prime_gumbel, phi_prime_prime_gumbel,
    kc_gumbel, prime_kc_gumbel, cond_b6_prob, kernel1 ... kernel7
The host routines of tarpo.h (its C name in brackets)
    empirfunc [empirfunc], empircop [empircop], interpcop [interpcopR],
    rho_ec [rho_EC], tau_ec [tau_EC], joint_density [jointDensity],
    get2peaks [get2peaks], inverse_deriv_phi_bb [inverseDerivPhiBB],
    get_random_w_b6 [getRandomW_B6], kreg [kreg]; and the module
    :mod:`tarpo.host` holds all 35 of them, the value routines there calling
    the scalar routine once per element.
From raw data through the host routines
    paired_ranks, copula_grid, and in :mod:`tarpo.host` the ``kreg``-based
    ``host.kernel_regression`` (bandwidth a squared radius for kernels 4 to 7).
Kernel regression (the workload API)
    kernel_regression (length-scale bandwidths, ``"cv_ls"``), select_bandwidth,
    loo_cv_score, KernelRegression (a scikit-learn estimator).
On a dask.distributed cluster (optional: ``pip install ./python[dask]``, or
Debian's python3-dask and python3-distributed; imported only on request)
    :mod:`tarpo.dask` (``import tarpo.dask``): empirical copula counts, the
    joint histogram, rank correlations, nested Gumbel draws, kernel
    regression and bandwidth selection over chunked arrays.

Conventions
-----------
* Sizes come from the arrays.  Inputs are converted once to contiguous
  float64 or int32 (any memory layout, any real dtype); outputs are new
  arrays, or an ``out=`` array where the routine adds to its output.
* Every length, shape and parameter is checked before the library is
  called: a mismatch or a value outside its domain raises ``ValueError``
  naming the argument, a wrong dtype ``TypeError``.  Statistics refuse
  empty input with ``ValueError``; one pair, or a constant variable, gives
  NaN.  NaN follows ``nan_policy`` ("propagate", "raise", "omit") as in
  scipy.stats.
* ``workers=`` (routines of the workload API): None or -1 every core the
  process may use (its CPU affinity), 1 the calling thread only, -k all but
  k - 1.  Results are bit-identical for every value.
* ``progress=``: None shows a tqdm bar on standard error when it is a
  terminal and the call turns out long (over about 2 s); True always, False
  never; a callable receives the fraction done.
* Ctrl-C during a call of the workload API raises ``KeyboardInterrupt``
  within a fraction of a second, and the library stays usable.
* Masked arrays (``numpy.ma``) are refused with ``TypeError``: no routine
  honours a mask, so pass ``x.compressed()`` or ``x.filled(value)``.
  Booleans are refused where a count or a code is meant
  (``kernel_code=True``).
* A failure inside the library raises :class:`TarpoError` from the call
  that failed, with the library's message; this holds when several threads
  call at once.  The package installs its own handler with
  ``tarpo_set_error_handler`` on loading the library; code that installs
  another handler in the same process takes those reports away from it.
* Console lines of the host routines (``rho_ec``, ``tau_ec``: the result;
  ``empirfunc``, ``empircop``: ``"Total length of the array  <n>"``;
  ``kreg``, ``host.kernel_regression``: ``"Bandwidth = <b>"``; ``interpcop``:
  queries outside its grid) go to the logger ``"tarpo"``, silent by
  default, or with :func:`set_console` ("print") to ``sys.stdout`` and
  ``sys.stderr``.  The package installs the library's console handler on
  loading it, so no byte reaches file descriptor 1 or 2 directly.

Finding the library
-------------------
``pip install ./python`` builds libTarpo from the repository's sources with
CMake and installs it next to this package.  On first use the library is
loaded from, in this order: the path in the ``TARPO_LIBRARY`` environment
variable; ``libTarpo.so`` next to this package; the build tree of the
checkout (``build/libTarpo.so``); the system's library path.
:func:`library_path` tells which one was loaded;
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
from .regression import *  # noqa: F401,F403
from .regression import __all__ as _regression
from .regression import __getattr__, package_dir as __dir__  # noqa: F401  (KernelRegression)

# The version of tarpo.h, the project's one source of it.
from ._symbols import VERSION as __version__

__all__ = ["TarpoError", "LibraryNotFoundError", "library_path", "set_console", "host",
           *_correlation, *_empirical, *_archimedean, *_kernel, *_regression, "KernelRegression"]
