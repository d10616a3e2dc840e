/*
 * Small value types made of ints, with the arithmetic on edges that callers need, all usable in
 * constant expressions. A rectangle stores just its two corners, and its width and height are
 * computed from them at each call, so no second copy of the size has to be kept in step. Edges are
 * neither checked nor reordered: a right edge smaller than the left one gives a negative width.
 */
#pragma once

#include "core/base/export.h"

class OV_API OvPoint {
 public:
  constexpr OvPoint() = default;
  constexpr OvPoint(int x, int y) : _x(x), _y(y) {}

  constexpr int x() const { return _x; }
  constexpr int y() const { return _y; }
  constexpr void setX(int x) { _x = x; }
  constexpr void setY(int y) { _y = y; }

  constexpr bool operator==(const OvPoint&) const = default;

 private:
  int _x = 0;
  int _y = 0;
};

/// A rectangle given by its edges. Setting one edge moves no other.
class OV_API OvRect {
 public:
  constexpr OvRect() = default;
  constexpr OvRect(int left, int top, int right, int bottom) : _topLeft(left, top), _bottomRight(right, bottom) {}
  constexpr OvRect(const OvPoint& topLeft, const OvPoint& bottomRight) : _topLeft(topLeft), _bottomRight(bottomRight) {}

  constexpr int left() const { return _topLeft.x(); }
  constexpr int top() const { return _topLeft.y(); }
  constexpr int right() const { return _bottomRight.x(); }
  constexpr int bottom() const { return _bottomRight.y(); }
  // The right edge is exclusive: edges 2 and 5 give a width of 3.
  constexpr int width() const { return right() - left(); }
  constexpr int height() const { return bottom() - top(); }

  constexpr void setLeft(int left) { _topLeft.setX(left); }
  constexpr void setTop(int top) { _topLeft.setY(top); }
  constexpr void setRight(int right) { _bottomRight.setX(right); }
  constexpr void setBottom(int bottom) { _bottomRight.setY(bottom); }
  // The left edge is the anchor, so set it first: with left 10, a width of 5 puts the right edge
  // at 15, and a later setLeft changes the width again.
  constexpr void setWidth(int width) { setRight(left() + width); }
  constexpr void setHeight(int height) { setBottom(top() + height); }

  // Writing through this reference moves one corner and so resizes the rectangle; moveTo keeps the
  // size.
  constexpr OvPoint& topLeft() { return _topLeft; }
  constexpr const OvPoint& topLeft() const { return _topLeft; }
  constexpr OvPoint& bottomRight() { return _bottomRight; }
  constexpr const OvPoint& bottomRight() const { return _bottomRight; }
  constexpr void setTopLeft(const OvPoint& point) { _topLeft = point; }
  constexpr void setBottomRight(const OvPoint& point) { _bottomRight = point; }

  constexpr void move(OvPoint offset) {
    *this = {left() + offset.x(), top() + offset.y(), right() + offset.x(), bottom() + offset.y()};
  }
  /// Puts the top left corner at `corner` and keeps the size.
  constexpr void moveTo(OvPoint corner) { *this = {corner, {corner.x() + width(), corner.y() + height()}}; }
  /// Edges included, so a rectangle contains itself.
  constexpr bool contains(const OvRect& inner) const {
    // An empty rectangle on the border counts as inside: (0, 0, 10, 10) contains (10, 10, 10, 10).
    return left() <= inner.left() && top() <= inner.top() && right() >= inner.right() && bottom() >= inner.bottom();
  }

  constexpr bool operator==(const OvRect&) const = default;

 private:
  OvPoint _topLeft;
  OvPoint _bottomRight;
};

/// Two numbers that travel as one value, such as a stream's type and number.
struct OV_API Pair {
  int first = 0;
  int second = 0;

  constexpr Pair() = default;
  constexpr Pair(int first, int second) : first(first), second(second) {}

  constexpr bool operator==(const Pair&) const = default;
};

// Each type is exactly its ints. A new field or a virtual function would stop the build here.
static_assert(sizeof(OvPoint) == 8 && sizeof(OvRect) == 16 && sizeof(Pair) == 8);
