// sin and cos as every build of the game computes them. The systems' C
// libraries differ in the last bits (glibc's and MinGW's x87 code: the
// cosine of the car's heading 292.5 degrees by one unit), so every program
// takes these from here: the same operations in the same order, in IEEE
// double arithmetic without fused multiply-adds, on every machine.
//
// The reduction and the polynomials are fdlibm's (Sun Microsystems, 1993:
// "Permission to use, copy, modify, and distribute this software is freely
// granted, provided that this notice is preserved."). The float functions
// round the double result, which the headings of the car get correctly
// rounded.
#include <cstdint>

namespace {

// 2/pi, and pi/2 in three parts of 33 bits with their tails: n times a part
// is exact for every n below 2^20, which holds for any |x| below 1.6e6.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPio2_1 = 1.57079632673412561417e+00;
constexpr double kPio2_1t = 6.07710050650619224932e-11;
constexpr double kPio2_2 = 6.07710050630396597660e-11;
constexpr double kPio2_2t = 2.02226624879595063154e-21;
constexpr double kPio2_3 = 2.02226624871116645580e-21;
constexpr double kPio2_3t = 8.47842766036889956997e-32;

// The polynomials of sin and cos on [-pi/4, pi/4].
constexpr double kS1 = -1.66666666666666324348e-01;
constexpr double kS2 = 8.33333333332248946124e-03;
constexpr double kS3 = -1.98412698298579493134e-04;
constexpr double kS4 = 2.75573137070700676789e-06;
constexpr double kS5 = -2.50507602534068634195e-08;
constexpr double kS6 = 1.58969099521155010221e-10;
constexpr double kC1 = 4.16666666666666019037e-02;
constexpr double kC2 = -1.38888888888741095749e-03;
constexpr double kC3 = 2.48015872894767294178e-05;
constexpr double kC4 = -2.75573143513906633035e-07;
constexpr double kC5 = 2.08757232129817482790e-09;
constexpr double kC6 = -1.13596475577881948265e-11;

// The nearest whole number, ties to even, for |x| below 2^51: adding 1.5 *
// 2^52 leaves no fraction bits (volatile, so that it is not folded away).
double NearestWhole(double x) {
  constexpr double kShift = 6755399441055744.0;
  volatile double shifted = x + kShift;
  return shifted - kShift;
}

// The exponent field of x.
int Exponent(double x) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof x);
  __builtin_memcpy(&bits, &x, sizeof bits);
  return static_cast<int>((bits >> 52) & 0x7ff);
}

// x = n * pi/2 + hi + lo, |hi| at most a little over pi/4; returns n mod 4.
// Where x lies near a multiple of pi/2 and the first part cancels its
// digits, the next parts keep them.
int Reduce(double x, double& hi, double& lo) {
  const double n = NearestWhole(x * kTwoOverPi);
  double r = x - n * kPio2_1;
  double w = n * kPio2_1t;
  hi = r - w;
  const int e = Exponent(x);
  if (e - Exponent(hi) > 16) {
    double t = r;
    w = n * kPio2_2;
    r = t - w;
    w = n * kPio2_2t - ((t - r) - w);
    hi = r - w;
    if (e - Exponent(hi) > 49) {
      t = r;
      w = n * kPio2_3;
      r = t - w;
      w = n * kPio2_3t - ((t - r) - w);
      hi = r - w;
    }
  }
  lo = (r - hi) - w;
  return static_cast<int>(static_cast<int64_t>(n) & 3);
}

// sin and cos of hi + lo, |hi| <= pi/4 and |lo| tiny beside it.
double KernelSin(double x, double y) {
  const double z = x * x;
  const double v = z * x;
  const double r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
  return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

double KernelCos(double x, double y) {
  const double z = x * x;
  const double w = z * z;
  const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
  const double hz = 0.5 * z;
  const double one = 1.0 - hz;
  return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// Not an infinity and not a NaN.
bool Finite(double x) { return x - x == 0.0; }

double Sin(double x) {
  if (!Finite(x)) return x - x;
  double hi, lo;
  switch (Reduce(x, hi, lo)) {
    case 0: return KernelSin(hi, lo);
    case 1: return KernelCos(hi, lo);
    case 2: return -KernelSin(hi, lo);
    default: return -KernelCos(hi, lo);
  }
}

double Cos(double x) {
  if (!Finite(x)) return x - x;
  double hi, lo;
  switch (Reduce(x, hi, lo)) {
    case 0: return KernelCos(hi, lo);
    case 1: return -KernelSin(hi, lo);
    case 2: return -KernelCos(hi, lo);
    default: return KernelSin(hi, lo);
  }
}

}  // namespace

// In place of the C library's: the compiler calls these for std::sin and
// std::cos, and sincos where it joins the two of one argument.
extern "C" {
double sin(double x) { return Sin(x); }
double cos(double x) { return Cos(x); }
float sinf(float x) { return static_cast<float>(Sin(x)); }
float cosf(float x) { return static_cast<float>(Cos(x)); }
void sincos(double x, double* s, double* c) {
  *s = Sin(x);
  *c = Cos(x);
}
void sincosf(float x, float* s, float* c) {
  *s = static_cast<float>(Sin(x));
  *c = static_cast<float>(Cos(x));
}
}
