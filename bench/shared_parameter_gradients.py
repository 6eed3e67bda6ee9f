#!/usr/bin/python3
"""The batch gradient twins of the univariate laws at shared parameters
against their value twins: x per point (n = 1e6), every other input one
number (inc 0), every gradient formed, no seed, one thread, preallocated
arrays, through ctypes.  Each library named takes its turn within every
repeat (so that an old and a new build meet the same load); the figures
are medians in ms and the gradient / value ratio.  Prints a markdown table.

    /usr/bin/python3 bench/shared_parameter_gradients.py REPEATS LIBRARY...
"""
import ctypes
import statistics
import sys
import time

import numpy as np

# The libraries leave their CBLAS symbols to the loading program.
ctypes.CDLL("libblas.so.3", mode=ctypes.RTLD_GLOBAL)

N = 10**6
DOUBLES = ctypes.POINTER(ctypes.c_double)


def pointer(array):
    return array.ctypes.data_as(DOUBLES)


def laws():
    """(name, value twin, the inputs: x first, then the shared ones)."""
    rng = np.random.default_rng(3)
    return [
        ("gamma", "comp_gamma_logpdf_n", [rng.gamma(2.5, 1 / 1.5, N), 2.5, 1.5]),
        ("inv_gamma", "comp_inv_gamma_logpdf_n",
         [1 / rng.gamma(2.5, 1 / 1.5, N), 2.5, 1.5]),
        ("beta", "comp_beta_logpdf_n", [rng.beta(2.5, 3.5, N), 2.5, 3.5]),
        ("gen_beta", "comp_gen_beta_logpdf_n",
         [1 + 3 * rng.beta(2.5, 3.5, N), 2.5, 3.5, 1.0, 4.0]),
        ("normal", "comp_normal_logpdf_n", [rng.normal(0.3, 1.5, N), 0.3, 1.5]),
        ("zero_mean_normal", "comp_zero_mean_normal_logpdf_n",
         [rng.normal(0, 1.5, N), 1.5]),
    ]


def main():
    repeats, paths = int(sys.argv[1]), sys.argv[2:]
    libraries = [ctypes.CDLL(path) for path in paths]
    result, grad_x = np.empty(N), np.empty(N)
    shared_grads = [np.empty(1) for _ in range(4)]
    cases = laws()
    times = {}
    for _ in range(repeats):
        for law, entry, inputs in cases:
            arguments = [pointer(inputs[0]), ctypes.c_ssize_t(1)]
            for shared in inputs[1:]:
                arguments += [pointer(np.array([shared])), ctypes.c_ssize_t(0)]
            grads = [pointer(grad_x)] + [pointer(g) for g in shared_grads[:len(inputs) - 1]]
            for index, library in enumerate(libraries):
                for kind, call in (
                        ("value", lambda: getattr(library, entry)(
                            pointer(result), ctypes.c_ssize_t(N), *arguments)),
                        ("gradient", lambda: getattr(library, entry + "_grad")(
                            pointer(result), ctypes.c_ssize_t(N), *arguments, None,
                            *grads))):
                    start = time.perf_counter()
                    call()
                    times.setdefault((law, index, kind), []).append(
                        time.perf_counter() - start)
    header = "| law |" + "".join(
        f" {path}: value | gradient | gradient / value |" for path in paths)
    print(header)
    print("|---|" + "---:|---:|---:|" * len(paths))
    for law, _, _ in cases:
        row = f"| {law} |"
        for index in range(len(paths)):
            value = 1e3 * statistics.median(times[(law, index, "value")])
            gradient = 1e3 * statistics.median(times[(law, index, "gradient")])
            row += f" {value:.1f} | {gradient:.1f} | {gradient / value:.2f} |"
        print(row)


if __name__ == "__main__":
    main()
