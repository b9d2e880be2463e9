// Doubles stored on whole cache lines (64 bytes), for kernels that count on where their loads
// fall: a four-double load at a multiple of four doubles from the start never spans two lines.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace tavo {

template <class T>
struct LineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kLine); }
  template <class U>
  bool operator==(const LineAllocator<U>&) const {
    return true;
  }
};

using LineBuffer = std::vector<double, LineAllocator<double>>;

}  // namespace tavo
