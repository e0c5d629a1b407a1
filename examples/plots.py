#!/usr/bin/env python3
"""Figures of what Tarpo computes, written as PNG files.

    /usr/bin/python3 examples/plots.py [output directory]

The default directory is docs/images of the checkout.  The package is taken
from python/ of the checkout when it is not installed, and the library as
the package finds it (TARPO_LIBRARY, next to the package, build/, the
system).  The library's console lines ("Bandwidth = ...", the rank
correlations) appear on standard output as the figures are computed.

empirical_copula.png   the empirical copula of a sample with known dependence
                       beside the independence copula
kernel_regression.png  a noisy curve fitted with three kernels, two bandwidths
                       (the host routine's bandwidths, tarpo.host.kernel_regression)
conditional_w.png      conditional draws of W in the nested Gumbel copula
                       with the conditional density over them
bandwidth_selection.png  the leave-one-out score over the bandwidth and the
                       fit at the bandwidth that minimises it
"""

import sys
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parent.parent
try:
    import tarpo
except ImportError:
    sys.path.insert(0, str(CHECKOUT / "python"))
    import tarpo

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

RNG = np.random.default_rng(2026)


def empirical_copula_figure(path):
    """(a) interpcopR on a grid for a Gaussian sample with correlation 0.7."""
    n, correlation = 500, 0.7
    x = RNG.normal(size=n)
    y = correlation * x + np.sqrt(1 - correlation**2) * RNG.normal(size=n)
    tau = tarpo.kendall_tau(x, y)
    grid = np.linspace(0, 1, 81)
    u, v = np.meshgrid(grid, grid, indexing="ij")
    copula = tarpo.empirical_copula(x, y, u, v)
    levels = np.linspace(0.1, 0.9, 9)
    figure, axes = plt.subplots(1, 2, figsize=(10, 4.6), sharey=True, constrained_layout=True)
    for axis, values, title in [
        (axes[0], copula, f"Empirical copula, n = {n}, normal with correlation "
                          f"{correlation}\n(Kendall's tau {tau:.3f}; "
                          f"theory {2 / np.pi * np.arcsin(correlation):.3f})"),
        (axes[1], u * v, "Independence copula C(u, v) = uv"),
    ]:
        contours = axis.contour(u, v, values, levels=levels, cmap="viridis")
        axis.clabel(contours, fmt="%.1f", fontsize=8)
        axis.set_title(title, fontsize=10)
        axis.set_xlabel("u")
        axis.set_aspect("equal")
    axes[0].set_ylabel("v")
    figure.savefig(path, dpi=110)
    plt.close(figure)


def kernel_regression_figure(path):
    """(b) three kernels, two bandwidths, on a noisy sine."""
    x = np.sort(RNG.uniform(0, 1, 250))
    y = np.sin(2 * np.pi * x) + RNG.normal(scale=0.35, size=x.size)
    x_new = np.linspace(0.01, 0.99, 300)
    figure, axes = plt.subplots(1, 2, figsize=(11, 4.2), sharey=True, constrained_layout=True)
    for axis, radius in zip(axes, (0.04, 0.15)):
        axis.scatter(x, y, s=6, color="0.7", label="data")
        axis.plot(x_new, np.sin(2 * np.pi * x_new), color="k", lw=1, ls=":", label="sin(2 pi x)")
        # Box sees distance / bandwidth; the profile kernels the squared distance / bandwidth.
        for kernel, bandwidth, colour in [("box", radius, "tab:blue"),
                                          ("epanechnikov", radius**2, "tab:orange"),
                                          ("gaussian", (radius / 2) ** 2, "tab:green")]:
            fit = tarpo.host.kernel_regression(x, y, x_new, kernel, bandwidth=bandwidth)
            axis.plot(x_new, fit, color=colour, lw=1.6, label=f"{kernel}, bandwidth {bandwidth:g}")
        axis.set_title(f"Kernel regression, reach about {radius}", fontsize=10)
        axis.set_xlabel("x")
        axis.legend(fontsize=8, loc="lower left")
    axes[0].set_ylabel("y")
    figure.savefig(path, dpi=110)
    plt.close(figure)


def conditional_w_figure(path):
    """(c) getRandomW_B6 draws for one (u, v) with CondB6Prob's density."""
    u, v, outer, inner = 0.3, 0.7, 1.5, 2.5
    draws, status = tarpo.get_random_w_b6(RNG.uniform(size=20000), u, v, outer, inner)
    solved = status != 0  # 0: the step limit was reached
    w = np.linspace(0.002, 0.998, 400)
    _, density = tarpo.cond_b6_prob(u, v, w, outer, inner)
    figure, axis = plt.subplots(figsize=(7, 4.2), constrained_layout=True)
    axis.hist(draws[solved], bins=60, range=(0, 1), density=True, color="tab:blue", alpha=0.5,
              label=f"{solved.sum()} draws of W")
    axis.plot(w, density, color="tab:red", lw=2, label="conditional density")
    axis.set_title(f"W given U = {u}, V = {v} in the nested Gumbel copula "
                   f"(outer {outer}, inner {inner})", fontsize=10)
    axis.set_xlabel("w")
    axis.legend(fontsize=9)
    figure.savefig(path, dpi=110)
    plt.close(figure)


def bandwidth_selection_figure(path):
    """(d) CV(h) over a grid of length scales, and the fit at its minimum."""
    n = 300
    x = np.sort(RNG.uniform(0, 1, n))
    truth = np.sin(2 * np.pi * x**2) * 1.5
    y = truth + RNG.normal(scale=0.4, size=n)
    selection = tarpo.select_bandwidth(x, y)
    chosen = selection.bandwidth[0]
    widths = np.geomspace(0.003, 0.2, 120)
    scores = np.array([tarpo.loo_cv_score(x, y, h) for h in widths])
    x_new = np.linspace(0, 1, 400)
    figure, axes = plt.subplots(1, 2, figsize=(11, 4.2), constrained_layout=True)
    axis = axes[0]
    axis.plot(widths, scores, color="tab:blue", lw=1.8)
    axis.plot(chosen, selection.score, "o", color="tab:red",
              label=f"minimum found: h = {chosen:.4f}, CV = {selection.score:.4f}\n"
                    f"({selection.evaluations} evaluations)")
    small, large = widths[15], widths[-12]
    for h, colour, label in ((small, "tab:purple", "too small"), (large, "tab:olive", "too large")):
        axis.axvline(h, color=colour, ls="--", lw=1, label=f"h = {h:.4f} ({label})")
    axis.axhline(0.16, color="k", ls=":", lw=1, label="noise variance")
    axis.set_xscale("log")
    axis.set_xlabel("bandwidth h (standard deviation of the Gaussian kernel)")
    axis.set_ylabel("leave-one-out score CV(h)")
    axis.set_title(f"Least-squares cross-validation of a Gaussian fit, n = {n}", fontsize=10)
    axis.legend(fontsize=8, loc="upper center")
    axis = axes[1]
    axis.scatter(x, y, s=6, color="0.7", label="data")
    axis.plot(x, truth, color="k", lw=1, ls=":", label="true curve")
    for h, colour, width, label in ((small, "tab:purple", 0.9, "too small"),
                                    (large, "tab:olive", 0.9, "too large"),
                                    (chosen, "tab:red", 2, "selected")):
        axis.plot(x_new, tarpo.kernel_regression(x, y, x_new, bandwidth=h), color=colour,
                  lw=width, label=f"h = {h:.4f} ({label})")
    axis.set_title("Gaussian kernel regression at three bandwidths", fontsize=10)
    axis.set_xlabel("x")
    axis.set_ylabel("y")
    axis.legend(fontsize=8, loc="lower left")
    figure.savefig(path, dpi=110)
    plt.close(figure)


def main(arguments):
    directory = Path(arguments[0]) if arguments else CHECKOUT / "docs" / "images"
    directory.mkdir(parents=True, exist_ok=True)
    for name, draw in [("empirical_copula.png", empirical_copula_figure),
                       ("kernel_regression.png", kernel_regression_figure),
                       ("conditional_w.png", conditional_w_figure),
                       ("bandwidth_selection.png", bandwidth_selection_figure)]:
        draw(directory / name)
        print(f"wrote {directory / name}", flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
