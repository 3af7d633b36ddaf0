// Small geometry values of the scene graph: points, sizes, rectangles, colours and the 2D
// affine transform that maps an object's local space to the screen.
//
// Screen space is in pixels with x growing to the right and y growing downward. Rotations are
// in degrees; a positive angle turns clockwise on screen (because y grows downward).
#pragma once

#include <cmath>

namespace platform {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct Size {
  double w = 0.0;
  double h = 0.0;
};

// A rectangle by its top-left corner and its size.
struct Rect {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;

  bool Contains(Point p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Point Centre() const { return {x + w / 2.0, y + h / 2.0}; }
};

// RGBA, each channel 0..1. As a tint it multiplies the drawn colours; white is no tint.
struct Color {
  double r = 1.0;
  double g = 1.0;
  double b = 1.0;
  double a = 1.0;
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

  Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This transform after `inner`: (this * inner)(p) = this(inner(p)).
  Affine operator*(const Affine& inner) const {
    return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
            a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
            a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  double Determinant() const { return a * d - b * c; }
  // The inverse; a degenerate transform (zero scale) inverts to itself and maps nothing back.
  bool Invert(Affine& out) const {
    double det = Determinant();
    if (std::fabs(det) < 1e-12) return false;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
  }
  // Translate(x, y) * Rotate(degrees) * Scale(sx, sy)
  static Affine Local(double x, double y, double degrees, double sx, double sy) {
    double rad = degrees * 3.14159265358979323846 / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
  }
};

}  // namespace platform
