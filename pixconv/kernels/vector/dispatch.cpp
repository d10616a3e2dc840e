// Puts the vector forms of each instruction set together and chooses among the sets.

#include <array>
#include <bit>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixconv/kernels/vector/dispatch.cpp"
#include <hwy/foreach_target.h>

#include "pixconv/kernels/vector/forms.h"

namespace pixconv::HWY_NAMESPACE {
namespace {

#if PIXCONV_HAS_VECTOR_FORMS

KernelTable mergeForms() {
  using Kernels = std::array<RowKernel, sizeof(KernelTable) / sizeof(RowKernel)>;
  // Seen as arrays of pointers, the tables can be merged by position. This holds only while
  // KernelTable consists of RowKernel members alone.
  auto merged = std::bit_cast<Kernels>(plainKernels());
  for (const KernelTable& family : {pixelForms(), columnForms(), horizontalForms()}) {
    for (size_t index = 0; const RowKernel form : std::bit_cast<Kernels>(family)) {
      // A null entry leaves the plain kernel in place.
      if (form) merged[index] = form;
      ++index;
    }
  }
  return std::bit_cast<KernelTable>(merged);
}

const KernelTable& kernels() {
  // Built on the first call, once for each instruction set that is used.
  static const KernelTable table = mergeForms();
  return table;
}

#else

const KernelTable& kernels() { return plainKernels(); }

#endif

}  // namespace
}  // namespace pixconv::HWY_NAMESPACE

#if HWY_ONCE
namespace pixconv {

HWY_EXPORT(kernels);

// Highway picks the set by the processor that the program runs on.
const KernelTable& activeKernels() { return HWY_DYNAMIC_DISPATCH(kernels)(); }

}  // namespace pixconv
#endif
