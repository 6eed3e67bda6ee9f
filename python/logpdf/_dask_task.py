"""The functions the tasks of logpdf.dask run on a worker.

logpdf.dask has Dask send this module's functions by value, so a worker
unpickles the task without importing logpdf; the import happens when the
task runs, and a worker that lacks the package or its library fails the
task with an ImportError that names the worker's host and interpreter,
which the client's compute() raises, instead of dying on deserialising the
task."""
import importlib
import math
import socket
import sys

import numpy as np


def _package():
    """logpdf, imported on the worker."""
    try:
        return importlib.import_module("logpdf")
    except ImportError as error:
        raise ImportError(
            f"logpdf.dask: the Dask worker on host {socket.gethostname()} "
            f"({sys.executable}) cannot import logpdf: {error}; install the "
            "package, with its liblogpdf.so.1, on every worker") from None


def evaluate(*arguments, law, **keywords):
    """logpdf.<law>(*arguments, **keywords), imported on the worker."""
    return getattr(_package(), law)(*arguments, **keywords)


def total_and_gradient(points, *parameters, law, **keywords):
    """One block's sum of logpdf.<law>(points, *parameters, **keywords),
    correctly rounded, and the gradient of that sum with respect to the
    parameters (None for one left out); the points' gradient is not
    formed."""
    package = _package()
    value, grads = getattr(package, law)(
        points, *parameters, grad=package._arguments.Wanted((False,)),
        **keywords)
    return math.fsum(np.ravel(value)), grads[1:]


def added(*parts):
    """The sum of several blocks' (total, gradients), the totals added
    exactly."""
    totals, gradients = zip(*parts)
    return math.fsum(totals), tuple(
        None if cells[0] is None else sum(cells[1:], cells[0])
        for cells in zip(*gradients))
