/*
 * Out-of-line bodies of the vector and matrix helpers declared in d3dx.h, following its
 * row-vector, row-major conventions. Results are built in a local and only then copied through
 * out, which is what lets out alias an input. Inversion runs a double-precision cofactor expansion
 * to get the adjugate and determinant, then scales and rounds each element to float once. Rotation
 * and projection fill their matrix straight from the formula given in the header.
 */
#include "platform/render/d3dx.h"

#include <cmath>

namespace platform::win32 {

// Exact float comparison of all 16 elements, so +0 equals -0 and a matrix holding a NaN is unequal
// even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != b.m[r][c]) return false;
  return true;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  // Built in r before the store so that out may be the same object as a or b.
  D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
  *out = r;
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  float x, y, z;
  // A zero or non-finite-length input gives (0, 0, 0), not NaNs.
  d3dxNormalize3(v->x, v->y, v->z, x, y, z);
  *out = D3DXVECTOR3(x, y, z);
  return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return out;
}

namespace {

// Cofactor expansion in double: the inverse of a camera matrix (rotation and
// translation) then comes out to the nearest floats.
void adjugate(const D3DXMATRIX* m, double adj[4][4], double* det) {
  // Copied to double first so that every product and minor below is formed in double, not float.
  double a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m->m[i][j];
  // 2x2 minors of the lower two rows and of the upper two rows.
  double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  *det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // adj is the transposed cofactor matrix, so adj[i][j] / det is element [i][j] of the inverse
  // with no further transpose.
  adj[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
  adj[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
  adj[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
  adj[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
  adj[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
  adj[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
  adj[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
  adj[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
  adj[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
  adj[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
  adj[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
  adj[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
  adj[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
  adj[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
  adj[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
  adj[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
}

}  // namespace

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  double adj[4][4], det;
  adjugate(m, adj, &det);
  // Stored before the singularity test, so a caller asking for it sees 0 (or the non-finite value)
  // even when nullptr is returned.
  if (determinant) *determinant = static_cast<float>(det);
  // A NaN or infinite determinant is refused as well as zero, and out is left untouched in all
  // three cases.
  if (det == 0.0 || !std::isfinite(det)) return nullptr;
  // One reciprocal, then 16 multiplications, each rounded to float once at the store.
  double inv = 1.0 / det;
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(adj[i][j] * inv);
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
  return out;
}

// Clip z is z*zf/(zn-zf) + zn*zf/(zn-zf) with w = -z, so view z = -zn gives depth 0 and z = -zf
// gives z = w = zf; equal l and r, b and t, or zn and zf make a division by zero.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
  *out = D3DXMATRIX(2.0f * zn / (r - l), 0, 0, 0,                                 //
                    0, 2.0f * zn / (t - b), 0, 0,                                 //
                    (l + r) / (r - l), (t + b) / (t - b), zf / (zn - zf), -1.0f,  //
                    0, 0, zn * zf / (zn - zf), 0);
  return out;
}

}  // namespace platform::win32
