#pragma once

#include <QtGlobal>
#include <array>
#include <cstring>
#include <memory>

// The small vector and matrix kit of the 3D preview.
//
// Matrices come in two layouts that share one type: the OpenGL layout (column-major, what the GL and the
// viewer's t_m and r_m hold) and the row layout (element (row, column) at row * 4 + column, what the
// functions below compute with; a matrix times a vector is its rows times (x, y, z, t)). The rotation
// functions give their matrices in the row layout with the entries written out below; stored as they
// stand into an OpenGL matrix, such a matrix turns a model the right-handed way by its angle.

// A point (t = 1) or a direction (t = 0); the members are kept in the order t, z, y, x.
struct TSingleVector {
    float t = 0;
    float z = 0;
    float y = 0;
    float x = 0;
};

using TMatrix4f = std::array<float, 16>;

TSingleVector MakeVector(float x, float y, float z);
// Unchanged when the length is 0.
TSingleVector Normalize(const TSingleVector& v);
TSingleVector VectorAdd(const TSingleVector& a, const TSingleVector& b);
TSingleVector VectorSub(const TSingleVector& a, const TSingleVector& b);
float DotProduct(const TSingleVector& a, const TSingleVector& b);
// t = 1.
TSingleVector CrossProduct(const TSingleVector& a, const TSingleVector& b);
float VectorLength(const TSingleVector& v);
// t kept.
TSingleVector VectorScale(const TSingleVector& v, float factor);

TMatrix4f IdentityMatrix();
// Row layout; Rz(c) * Ry(b) * Rx(a), each factor the axis rotation about that axis.
TMatrix4f RotationFromAngles(float a, float b, float c);
// Row layout, about the unit axis (x, y, z) by phi: cos phi + x^2 (1 - cos phi) and its kin on the
// diagonal, (1 - cos phi) xy + z sin phi in row 0, column 1, (1 - cos phi) xz - y sin phi in row 0,
// column 2, (1 - cos phi) xy - z sin phi in row 1, column 0, (1 - cos phi) yz + x sin phi in row 1,
// column 2, (1 - cos phi) xz + y sin phi in row 2, column 0, (1 - cos phi) yz - x sin phi in row 2,
// column 1.
TMatrix4f RotationAboutAxis(float x, float y, float z, float phi);
// Row layout: the rows times (x, y, z, t); t kept.
TSingleVector MatrixTimesVector(const TMatrix4f& m, const TSingleVector& v);
// Row layout product a * b of two rotation matrices; the translations are set to 0.
TMatrix4f MultiplyRotations(const TMatrix4f& a, const TMatrix4f& b);
// Row layout inverse of a rotation matrix, by cofactors over the determinant; a matrix whose
// determinant is 0 is given back unchanged (it has no inverse, and a division by 0 would fill it with
// infinities).
TMatrix4f InvertRotation(const TMatrix4f& m);
TMatrix4f GLToRows(const TMatrix4f& gl);
TMatrix4f RowsToGL(const TMatrix4f& rows);

// A growing block of equal elements: created with room for 256 (a zero capacity means as many
// elements as an element has bytes), grown by 256 when an element is appended to a full block.
// Clearing sets the count to 0 and keeps the block; freeing releases it and zeroes every field.
template <typename T> class TDynamicArray {
public:
    explicit TDynamicArray(int capacity = 256) { Reserve(capacity == 0 ? int(sizeof(T)) : capacity); }

    const T* Memory() const { return memory_.get(); }
    int ElementSize() const { return elementSize_; }
    int Count() const { return count_; }
    int ArraySize() const { return arraySize_; }
    const T& operator[](int i) const { return memory_[i]; }
    T& operator[](int i) { return memory_[i]; }
    bool IsValidIndex(qint64 i) const { return i >= 0 && i < count_; }

    void Add(const T& value) {
        if (count_ == arraySize_)
            Reserve(arraySize_ + GrowBy);
        memory_[count_++] = value;
    }
    void Clear() { count_ = 0; }
    void Free() {
        memory_.reset();
        elementSize_ = count_ = arraySize_ = 0;
    }

private:
    static constexpr int GrowBy = 256;
    void Reserve(int capacity) {
        std::unique_ptr<T[]> grown(new T[capacity]());
        if (memory_)
            std::memcpy(static_cast<void*>(grown.get()), memory_.get(), sizeof(T) * count_);
        memory_ = std::move(grown);
        arraySize_ = capacity;
        elementSize_ = int(sizeof(T));
    }

    std::unique_ptr<T[]> memory_;
    int elementSize_ = 0;
    int count_ = 0;
    int arraySize_ = 0;
};
