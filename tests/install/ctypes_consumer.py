"""Loads the installed library from Python with nothing but ctypes.

Usage: ctypes_consumer.py <library directory> <CBLAS library>
libm and the CBLAS are loaded with RTLD_GLOBAL first: they supply the
library's undefined math and BLAS symbols.
"""
import ctypes
import ctypes.util
import sys

libdir, cblas = sys.argv[1:3]
ctypes.CDLL(ctypes.util.find_library("m"), mode=ctypes.RTLD_GLOBAL)
ctypes.CDLL(cblas, mode=ctypes.RTLD_GLOBAL)
logpdf = ctypes.CDLL(f"{libdir}/liblogpdf.so.1")

double_p = ctypes.POINTER(ctypes.c_double)
logpdf.comp_normal_logpdf.argtypes = [double_p] + [ctypes.c_double] * 3
logpdf.comp_normal_logpdf.restype = None
logpdf.comp_mult_normal_zero_mean_logpdf.argtypes = [
    double_p, double_p, double_p, ctypes.c_int, ctypes.c_int, double_p]
logpdf.comp_mult_normal_zero_mean_logpdf.restype = None

value = ctypes.c_double()
logpdf.comp_normal_logpdf(ctypes.byref(value), 1.0, 0.0, 2.0)
normal = value.value

Vector2 = ctypes.c_double * 2
Matrix2 = ctypes.c_double * 4
lower, work = Matrix2(2, 0, 1, 2), Vector2()
logpdf.comp_mult_normal_zero_mean_logpdf(
    ctypes.byref(value), Vector2(2, 3), lower, 2, 122, work)

# mpmath, 50 digits: -ln(2 pi)/2 - 1/8 - ln 2 and -ln(2 pi) - 1 - 2 ln 2;
# work holds z = (1, 1).
checks = [("comp_normal_logpdf", normal, -1.7370857137646181),
          ("comp_mult_normal_zero_mean_logpdf", value.value,
           -4.2241714275292361),
          ("work[0]", work[0], 1.0), ("work[1]", work[1], 1.0)]
failed = False
for name, got, expected in checks:
    ok = abs(got - expected) <= 1e-15
    failed = failed or not ok
    print(f"{'ok  ' if ok else 'FAIL'} {name} = {got!r} (expected {expected!r})")
sys.exit(1 if failed else 0)
