#include "clock/hand_geometry.h"

// The exact values matter more than their trigonometry: a few entries are one
// unit short of 8000·sin/cos, and the hands must keep landing where they did.
// One row per hour mark, five minute marks each.
// clang-format off
const DialVector DialVectors[60] = {
    {0, -7999},     {836, -7956},   {1663, -7825},  {2472, -7608},  {3253, -7308},
    {3999, -6928},  {4702, -6472},  {5353, -5945},  {5945, -5353},  {6472, -4702},
    {6928, -4000},  {7308, -3253},  {7608, -2472},  {7825, -1663},  {7956, -836},
    {8000, 0},      {7956, 836},    {7825, 1663},   {7608, 2472},   {7308, 3253},
    {6928, 4000},   {6472, 4702},   {5945, 5353},   {5353, 5945},   {4702, 6472},
    {3999, 6928},   {3253, 7308},   {2472, 7608},   {1663, 7825},   {836, 7956},
    {0, 7999},      {-836, 7956},   {-1663, 7825},  {-2472, 7608},  {-3253, 7308},
    {-4000, 6928},  {-4702, 6472},  {-5353, 5945},  {-5945, 5353},  {-6472, 4702},
    {-6928, 3999},  {-7308, 3253},  {-7608, 2472},  {-7825, 1663},  {-7956, 836},
    {-7999, 0},     {-7956, -836},  {-7825, -1663}, {-7608, -2472}, {-7308, -3253},
    {-6928, -4000}, {-6472, -4702}, {-5945, -5353}, {-5353, -5945}, {-4702, -6472},
    {-3999, -6928}, {-3253, -7308}, {-2472, -7608}, {-1663, -7825}, {-836, -7956},
};
// clang-format on

namespace {

// The radius and the scales come from a persisted stream, so products may
// exceed 32 bits; they wrap the way the device's 32-bit arithmetic does instead
// of being undefined.
LONG Mul(LONG a, LONG b) { return static_cast<LONG>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
LONG Add(LONG a, LONG b) { return static_cast<LONG>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
LONG Sub(LONG a, LONG b) { return static_cast<LONG>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Keeps every table access in range whatever index a caller computed.
int Wrap60(int index) { return ((index % 60) + 60) % 60; }

POINT Along(const HandShape& shape, LONG length, int index) {
    const DialVector& v = DialVectors[Wrap60(index)];
    return POINT{Add(shape.centreX, Mul(length, v.x) / kDialDivisor),
                 Add(shape.centreY, Mul(length, v.y) / kDialDivisor)};
}

}  // namespace

HandTriangles ComputeHand(int dialIndex, const HandShape& shape) {
    // The half-width runs a quarter turn clockwise from the hand's direction.
    const DialVector& across = DialVectors[Wrap60(dialIndex + 15)];
    LONG halfWidth = Mul(shape.radius, shape.widthScale) / 100;
    LONG dx = Mul(halfWidth, across.x) / kDialDivisor;
    LONG dy = Mul(halfWidth, across.y) / kDialDivisor;
    POINT left{Add(shape.centreX, dx), Add(shape.centreY, dy)};
    POINT right{Sub(shape.centreX, dx), Sub(shape.centreY, dy)};

    POINT tip = Along(shape, Mul(shape.radius, shape.lengthScale) / 100, dialIndex);
    POINT tail = Along(shape, Mul(shape.radius, shape.tailPercent) / 100, dialIndex + 30);

    HandTriangles triangles;
    triangles.toTip[0] = left;
    triangles.toTip[1] = tip;
    triangles.toTip[2] = right;
    triangles.toTail[0] = left;
    triangles.toTail[1] = tail;
    triangles.toTail[2] = right;
    return triangles;
}

int HourDialIndex(int hour, int minute) { return hour * 5 + minute / 12; }

LONG ClampScale(LONG value) {
    if (value < 0) {
        return 1;
    }
    return value > 200 ? 200 : value;
}
