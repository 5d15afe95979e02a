#include "clock/hand_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DialVectors, MatchTheTableAndItsShortEntries) {
    // The entries that are one short of the truncated trigonometry, and the
    // four quarter marks.
    const struct {
        int i, x, y;
    } pinned[] = {
        {0, 0, -7999},      {5, 3999, -6928},   {10, 6928, -4000}, {15, 8000, 0},     {20, 6928, 4000},
        {25, 3999, 6928},   {30, 0, 7999},      {35, -4000, 6928}, {40, -6928, 3999}, {45, -7999, 0},
        {50, -6928, -4000}, {55, -3999, -6928}, {59, -836, -7956}, {1, 836, -7956},   {44, -7956, 836},
    };
    for (const auto& p : pinned) {
        EXPECT_EQ(DialVectors[p.i].x, p.x) << p.i;
        EXPECT_EQ(DialVectors[p.i].y, p.y) << p.i;
    }
    // Every other entry is the truncated 8000·sin and -8000·cos, give or take one.
    for (int i = 0; i < 60; ++i) {
        double a = i * 6.0 * M_PI / 180.0;
        EXPECT_NEAR(DialVectors[i].x, 8000.0 * std::sin(a), 1.01) << i;
        EXPECT_NEAR(DialVectors[i].y, -8000.0 * std::cos(a), 1.01) << i;
    }
}

void ExpectTriangle(const POINT (&t)[3], POINT a, POINT b, POINT c) {
    EXPECT_EQ(t[0].x, a.x);
    EXPECT_EQ(t[0].y, a.y);
    EXPECT_EQ(t[1].x, b.x);
    EXPECT_EQ(t[1].y, b.y);
    EXPECT_EQ(t[2].x, c.x);
    EXPECT_EQ(t[2].y, c.y);
}

TEST(ComputeHand, WorkedExamples) {
    HandTriangles minute = ComputeHand(0, HandShape{0, 0, 32, 7, 75, kMinuteTailPercent});
    ExpectTriangle(minute.toTip, {2, 0}, {0, -27}, {-2, 0});
    ExpectTriangle(minute.toTail, {2, 0}, {0, 6}, {-2, 0});

    HandTriangles hour = ComputeHand(15, HandShape{0, 0, 32, 8, 55, kHourTailPercent});
    ExpectTriangle(hour.toTip, {0, 2}, {19, 0}, {0, -2});
    ExpectTriangle(hour.toTail, {0, 2}, {-4, 0}, {0, -2});
}

TEST(ComputeHand, DivisionTruncatesTowardZero) {
    // Index 40 points down-left: (-6928, 3999). Length 24: -6928·24/7000 is
    // -23.75, truncated to -23 (not -24); 3999·24/7000 = 13.7 -> 13.
    HandTriangles h = ComputeHand(40, HandShape{100, 50, 32, 0, 75, 0});
    EXPECT_EQ(h.toTip[1].x, 100 - 23);
    EXPECT_EQ(h.toTip[1].y, 50 + 13);
}

TEST(ComputeHand, DegenerateShapesStayAtTheCentre) {
    // Width 0: the base collapses to the centre, so each triangle is a line.
    HandTriangles thin = ComputeHand(30, HandShape{10, 10, 32, 0, 75, 20});
    ExpectTriangle(thin.toTip, {10, 10}, {10, 37}, {10, 10});
    // Radius -1, as before the settings are loaded: every length is 0.
    HandTriangles none = ComputeHand(17, HandShape{5, 6, -1, 8, 55, 15});
    ExpectTriangle(none.toTip, {5, 6}, {5, 6}, {5, 6});
    ExpectTriangle(none.toTail, {5, 6}, {5, 6}, {5, 6});
    // A huge radius from a damaged stream wraps instead of trapping.
    ComputeHand(59, HandShape{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 200, 200, 15});
}

TEST(HourDialIndex, HalfPastThreeAndOneMinuteToOne) {
    EXPECT_EQ(HourDialIndex(3, 30), 17);
    EXPECT_EQ(HourDialIndex(0, 59), 4);
    EXPECT_EQ(HourDialIndex(11, 59), 59);
}

TEST(ClampScale, NegativeToOneAndAbove200To200) {
    const struct {
        LONG in, out;
    } cases[] = {{-5, 1}, {-1, 1}, {0, 0}, {1, 1}, {200, 200}, {201, 200}, {250, 200}, {INT32_MIN, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClampScale(c.in), c.out) << c.in;
    }
}

}  // namespace
