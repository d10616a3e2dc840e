/*
 * Checks that rectangles move without changing size and that containment includes the edges.
 */
#include "core/value/geometry.h"

#include <gtest/gtest.h>

#include "tests/support/values.h"

namespace {

TEST(Rect, MovingKeepsTheSizeEvenByItsOwnCorner) {
  OvRect rect(10, 20, 110, 70);
  // topLeft refers into rect itself. If left became 20 before right was moved, right would end at
  // 130 instead of 120.
  rect.move(rect.topLeft());
  EXPECT_EQ(rect, OvRect(20, 40, 120, 90));
  rect.moveTo(rect.bottomRight());
  EXPECT_EQ(rect, OvRect(120, 90, 220, 140));
  rect.setWidth(5);
  rect.setHeight(6);
  rect.topLeft().setX(0);
  EXPECT_EQ(rect, OvRect(0, 90, 125, 96));
}

TEST(Rect, ContainsUpToItsEdges) {
  const OvRect rect(1, 2, 8, 9);
  EXPECT_TRUE(rect.contains(rect));
  for (const OvRect& wider : {OvRect(0, 2, 8, 9), OvRect(1, 1, 8, 9), OvRect(1, 2, 9, 9), OvRect(1, 2, 8, 10)}) {
    EXPECT_FALSE(rect.contains(wider));
    EXPECT_TRUE(wider.contains(rect));
  }
}

}  // namespace
