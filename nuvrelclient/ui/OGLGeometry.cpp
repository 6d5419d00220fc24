/*
 * Builds, joins and inverts rotations and applies matrices to points and directions. The functions
 * share no state and return new values. The matrix functions index by row, so a matrix in the
 * OpenGL layout has to pass through GLToRows before them and through RowsToGL afterwards. Products
 * and inverses compute with the 3 x 3 part alone; MatrixTimesVector also uses the translation.
 */
#include "nuvrelclient/ui/OGLGeometry.h"

#include <cmath>

namespace {

float& at(TMatrix4f& m, int row, int column) {
    return m[row * 4 + column];
}
float at(const TMatrix4f& m, int row, int column) {
    return m[row * 4 + column];
}

} // namespace

TSingleVector MakeVector(float x, float y, float z) {
    // Written backwards because the members are declared in the order t, z, y, x.
    return {1, z, y, x};
}

TSingleVector Normalize(const TSingleVector& v) {
    const float length = VectorLength(v);
    if (length == 0)
        return v;
    return {v.t, v.z / length, v.y / length, v.x / length};
}

TSingleVector VectorAdd(const TSingleVector& a, const TSingleVector& b) {
    return {a.t, a.z + b.z, a.y + b.y, a.x + b.x};
}

TSingleVector VectorSub(const TSingleVector& a, const TSingleVector& b) {
    // t comes from a, so the difference of two points still has t = 1.
    return {a.t, a.z - b.z, a.y - b.y, a.x - b.x};
}

float DotProduct(const TSingleVector& a, const TSingleVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TSingleVector CrossProduct(const TSingleVector& a, const TSingleVector& b) {
    return MakeVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float VectorLength(const TSingleVector& v) {
    return std::sqrt(DotProduct(v, v));
}

TSingleVector VectorScale(const TSingleVector& v, float factor) {
    return {v.t, v.z * factor, v.y * factor, v.x * factor};
}

TMatrix4f IdentityMatrix() {
    TMatrix4f m{};
    for (int i = 0; i < 4; ++i)
        at(m, i, i) = 1;
    return m;
}

TMatrix4f RotationAboutAxis(float x, float y, float z, float phi) {
    // phi is in radians. A quarter turn about z has c = 0, s = 1, k = 1, so row 0 starts 0, 1, 0
    // and row 1 starts -1, 0, 0; MatrixTimesVector then takes (1, 0, 0) to (0, -1, 0).
    const float c = std::cos(phi);
    const float s = std::sin(phi);
    const float k = 1 - c;
    TMatrix4f m = IdentityMatrix();
    at(m, 0, 0) = c + x * x * k;
    at(m, 0, 1) = k * x * y + z * s;
    at(m, 0, 2) = k * x * z - y * s;
    at(m, 1, 0) = k * x * y - z * s;
    at(m, 1, 1) = c + y * y * k;
    at(m, 1, 2) = k * y * z + x * s;
    at(m, 2, 0) = k * x * z + y * s;
    at(m, 2, 1) = k * y * z - x * s;
    at(m, 2, 2) = c + z * z * k;
    return m;
}

TMatrix4f RotationFromAngles(float a, float b, float c) {
    // Under MatrixTimesVector the rightmost factor acts first: x, then y, then z.
    return MultiplyRotations(MultiplyRotations(RotationAboutAxis(0, 0, 1, c), RotationAboutAxis(0, 1, 0, b)),
                             RotationAboutAxis(1, 0, 0, a));
}

TSingleVector MatrixTimesVector(const TMatrix4f& m, const TSingleVector& v) {
    const float in[4] = {v.x, v.y, v.z, v.t};
    float out[3];
    // Column 3 is multiplied by t, so a translation moves points but not directions.
    for (int row = 0; row < 3; ++row)
        out[row] =
            at(m, row, 0) * in[0] + at(m, row, 1) * in[1] + at(m, row, 2) * in[2] + at(m, row, 3) * in[3];
    return {v.t, out[2], out[1], out[0]};
}

TMatrix4f MultiplyRotations(const TMatrix4f& a, const TMatrix4f& b) {
    TMatrix4f m = IdentityMatrix();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            at(m, row, column) = at(a, row, 0) * at(b, 0, column) + at(a, row, 1) * at(b, 1, column) +
                                 at(a, row, 2) * at(b, 2, column);
    return m;
}

TMatrix4f InvertRotation(const TMatrix4f& m) {
    // Cofactor (row, column) of the 3x3 rotation part.
    auto cofactor = [&m](int row, int column) {
        // The cyclic indices already carry the sign: cofactor (0, 1) is m12 * m20 - m10 * m22.
        const int r0 = (row + 1) % 3, r1 = (row + 2) % 3;
        const int c0 = (column + 1) % 3, c1 = (column + 2) % 3;
        return at(m, r0, c0) * at(m, r1, c1) - at(m, r0, c1) * at(m, r1, c0);
    };
    const float det =
        at(m, 0, 0) * cofactor(0, 0) + at(m, 0, 1) * cofactor(0, 1) + at(m, 0, 2) * cofactor(0, 2);
    if (det == 0)
        return m;
    TMatrix4f inverse = IdentityMatrix();
    // The swapped indices transpose the cofactors, as an inverse requires. A translation in m is
    // not carried over.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            at(inverse, row, column) = cofactor(column, row) / det;
    return inverse;
}

TMatrix4f GLToRows(const TMatrix4f& gl) {
    TMatrix4f rows;
    // The x translation, gl[12], lands in rows[3].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            at(rows, row, column) = gl[column * 4 + row];
    return rows;
}

TMatrix4f RowsToGL(const TMatrix4f& rows) {
    return GLToRows(rows); // a transpose either way
}
