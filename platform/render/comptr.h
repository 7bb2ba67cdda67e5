#pragma once
// Direct3D's and DirectSound's objects are reference counted (AddRef /
// Release).  A ComPtr holds one reference and gives it back when it goes, on
// every way out of a scope.  Unlike the COM smart pointers of other
// libraries it never adds a reference of its own: it moves, it does not copy.
#include <memory>

namespace platform {

struct ReleaseReference {
  template <class T>
  void operator()(T* object) const {
    if (object) object->Release();
  }
};

template <class T>
using ComPtr = std::unique_ptr<T, ReleaseReference>;

}  // namespace platform
