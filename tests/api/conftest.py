"""The workload API through ctypes, from the library that TARPO_LIBRARY names,
and the real data sets the oracle tests compare on."""

import ctypes
import os
import subprocess

import numpy as np
import pytest

OK, INVALID_ARGUMENT, OUT_OF_MEMORY, STOPPED, INTERNAL_ERROR = range(5)
KENDALL_B, KENDALL_A, SPEARMAN = range(3)

PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_double, ctypes.c_void_p)
HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_void_p)


class RunOptions(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_int64), ("threads", ctypes.c_int64),
                ("progress", PROGRESS), ("progress_context", ctypes.c_void_p)]


def run_options(threads=1, progress=None):
    callback = PROGRESS(progress) if progress else PROGRESS()
    return RunOptions(ctypes.sizeof(RunOptions), threads, callback, None)


DOUBLES = np.ctypeslib.ndpointer(np.float64, flags="C_CONTIGUOUS")
FORTRAN = np.ctypeslib.ndpointer(np.float64, flags="F_CONTIGUOUS")
I64, F64 = ctypes.c_int64, ctypes.c_double
OPTIONS = ctypes.POINTER(RunOptions)


class Api:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        table = {
            "tarpo_correlation": [ctypes.c_int, I64, DOUBLES, DOUBLES,
                                  ctypes.POINTER(F64), OPTIONS],
            "tarpo_correlation_matrix": [ctypes.c_int, I64, I64, FORTRAN, FORTRAN, OPTIONS],
            "tarpo_nested_gumbel_draws": [I64, DOUBLES, DOUBLES, DOUBLES, F64, F64, DOUBLES,
                                          ctypes.c_void_p, OPTIONS],
            "tarpo_cond_b6_prob_values": [I64, DOUBLES, DOUBLES, DOUBLES, F64, F64, DOUBLES,
                                          ctypes.c_void_p, OPTIONS],
            "tarpo_generator_values": [ctypes.c_int, I64, DOUBLES, F64, F64, DOUBLES, OPTIONS],
            "tarpo_pseudo_observations": [I64, DOUBLES, DOUBLES, OPTIONS],
            "tarpo_empirical_copula": [I64, DOUBLES, DOUBLES, I64, DOUBLES, DOUBLES, ctypes.c_int,
                                       DOUBLES, OPTIONS],
            "tarpo_empirical_copula_at_sample": [I64, DOUBLES, DOUBLES, DOUBLES, OPTIONS],
        }
        for name, argtypes in table.items():
            function = getattr(self.lib, name)
            function.argtypes = argtypes
            function.restype = ctypes.c_int
        self.lib.tarpo_set_error_handler.argtypes = [HANDLER, ctypes.c_void_p]
        self.lib.tarpo_set_error_handler.restype = None

    def correlation(self, method, x, y, options=None):
        x = np.ascontiguousarray(x, dtype=np.float64)
        y = np.ascontiguousarray(y, dtype=np.float64)
        result = F64(-7.0)
        status = self.lib.tarpo_correlation(method, len(x), x, y, ctypes.byref(result), options)
        assert status == OK
        return result.value

    def correlation_matrix(self, method, data, options=None):
        data = np.asfortranarray(data, dtype=np.float64)
        n, p = data.shape
        result = np.full((p, p), -7.0, order="F")
        status = self.lib.tarpo_correlation_matrix(method, n, p, data, result, options)
        assert status == OK
        return result


    def pseudo_observations(self, x):
        x = np.ascontiguousarray(x, dtype=np.float64)
        u = np.full(len(x), -7.0)
        assert self.lib.tarpo_pseudo_observations(len(x), x, u, None) == OK
        return u

    def empirical_copula(self, x, y, u, v, extension, options=None):
        x, y, u, v = (np.ascontiguousarray(a, dtype=np.float64) for a in (x, y, u, v))
        c = np.full(len(u), -7.0)
        status = self.lib.tarpo_empirical_copula(len(x), x, y, len(u), u, v, extension, c,
                                                 options)
        assert status == OK
        return c

    def empirical_copula_at_sample(self, x, y):
        x, y = (np.ascontiguousarray(a, dtype=np.float64) for a in (x, y))
        w = np.full(len(x), -7.0)
        assert self.lib.tarpo_empirical_copula_at_sample(len(x), x, y, w, None) == OK
        return w


@pytest.fixture(scope="session")
def api():
    return Api(os.environ["TARPO_LIBRARY"])


R_SETS = ["mtcars", "airquality", "LifeCycleSavings", "swiss", "USArrests", "quakes"]


@pytest.fixture(scope="session")
def r_data(tmp_path_factory):
    """R's data sets, each with R's cor() matrices (Kendall, Spearman) of its columns."""
    folder = tmp_path_factory.mktemp("r")
    script = "".join(
        f'd <- as.matrix({name}); write.csv(d, "{folder}/{name}.csv", row.names = FALSE);'
        f'write.csv(cor(d, method = "kendall"), "{folder}/{name}_kendall.csv", row.names = FALSE);'
        f'write.csv(cor(d, method = "spearman"), "{folder}/{name}_spearman.csv", row.names = FALSE);'
        for name in R_SETS)
    subprocess.run(["Rscript", "-e", script], check=True, capture_output=True)

    def read(path):
        return np.genfromtxt(path, delimiter=",", skip_header=1, missing_values="NA",
                             filling_values=np.nan)

    return {name: (read(folder / f"{name}.csv"), read(folder / f"{name}_kendall.csv"),
                   read(folder / f"{name}_spearman.csv")) for name in R_SETS}


def statsmodels_sets():
    import statsmodels.datasets as datasets
    out = {}
    for name in ["longley", "stackloss", "fair", "star98", "engel"]:
        frame = getattr(datasets, name).load_pandas().data
        out[name] = frame.select_dtypes("number").to_numpy(dtype=np.float64)
    return out
