"""How the package finds its libraries: the installed liblogpdf beside the
package with no LD_LIBRARY_PATH, the CBLAS from LOGPDF_BLAS or Debian's
libblas.so.3 alternative, and an ImportError, not a crash, when one cannot
be loaded.  Each case runs in a fresh interpreter."""
import os
import re
import subprocess
import sys
import sysconfig

import pytest

import logpdf

PACKAGE_PARENT = os.path.dirname(os.path.dirname(logpdf.__file__))
ARCH_LIBDIR = os.path.join("/usr/lib", sysconfig.get_config_var("MULTIARCH"))
REFERENCE_CBLAS = os.path.join(ARCH_LIBDIR, "blas", "libblas.so.3")
OPENBLAS = os.path.join(ARCH_LIBDIR, "openblas-pthread", "libblas.so.3")
ALTERNATIVE = os.path.join(ARCH_LIBDIR, "libblas.so.3")
PROGRAM = ("import logpdf; print(logpdf.library_path); "
           "print(repr(logpdf.mult_normal([2.0, 3.0], [[2.0, 0.0], "
           "[1.0, 2.0]])))")
# log N((2, 3); 0, L L^T) with L = [[2, 0], [1, 2]]: z = (1, 1),
# -ln 2 pi - 1 - 2 ln 2.
EXPECTED = -4.2241714275292361


def run_python(program, **environment):
    env = {key: value for key, value in os.environ.items()
           if key not in ("LD_LIBRARY_PATH", "LOGPDF_BLAS")}
    env["PYTHONPATH"] = PACKAGE_PARENT
    for key, value in environment.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return subprocess.run([sys.executable, "-c", program], env=env,
                          capture_output=True, text=True, timeout=120)


def test_installed_package_finds_its_library():
    if os.environ.get("LOGPDF_LIBRARY"):
        pytest.skip("LOGPDF_LIBRARY names the library in place of the "
                    "installed one")
    run = run_python(PROGRAM)
    assert run.returncode == 0, run.stderr
    path, value = run.stdout.split()
    installed = os.path.normpath(os.path.join(PACKAGE_PARENT, "..", "..",
                                              ".."))
    assert os.path.commonpath([path, installed]) == installed
    assert os.path.basename(path) == "liblogpdf.so.1"
    assert abs(float(value) - EXPECTED) <= 1e-15


@pytest.mark.parametrize("blas, bound", [(None, ALTERNATIVE),
                                         (REFERENCE_CBLAS, REFERENCE_CBLAS),
                                         (OPENBLAS, OPENBLAS)])
def test_cblas_symbols_bind_to_the_chosen_blas(blas, bound):
    run = run_python(PROGRAM, LOGPDF_BLAS=blas, LD_DEBUG="bindings")
    assert run.returncode == 0, run.stderr
    targets = set(re.findall(r"binding file \S*/liblogpdf\.so\.1 \[0\] to "
                             r"(\S+) \[0\]: normal symbol `cblas_dtrs[mv]'",
                             run.stderr))
    assert {os.path.realpath(t) for t in targets} == \
        {os.path.realpath(bound)}
    assert abs(float(run.stdout.split()[1]) - EXPECTED) <= 1e-15


@pytest.mark.parametrize("variable", ["LOGPDF_BLAS", "LOGPDF_LIBRARY"])
def test_a_library_that_cannot_be_loaded_is_an_import_error(variable):
    run = run_python(PROGRAM, **{variable: "/nonexistent/libnothing.so"})
    assert run.returncode == 1
    assert re.search(rf"ImportError: logpdf: cannot load .*{variable}",
                     run.stderr)
