// What the sources of the vector forms share. Highway compiles each of them once for every instruction set, so the
// headers of this folder that hold vector code are guarded per set, and are empty for those without vector forms.

#include "pixconv/kernels/kernel_table.h"

#if defined(PIXCONV_VECTOR_FORMS_H) == defined(HWY_TARGET_TOGGLE)
#ifdef PIXCONV_VECTOR_FORMS_H
#undef PIXCONV_VECTOR_FORMS_H
#else
#define PIXCONV_VECTOR_FORMS_H
#endif

#include <hwy/highway.h>

/// True for SSE4, AVX2 and AVX-512; better sets have lower numbers.
#define PIXCONV_HAS_VECTOR_FORMS (HWY_ARCH_X86 && HWY_TARGET <= HWY_SSE4)

namespace pixconv::HWY_NAMESPACE {

/// The form of a kernel that a source leaves to the others or to the plain form.
struct NoForm {
  static constexpr RowKernel run = nullptr;
};

// Tables in which all but one family of kernels are null. The form templates behind them must differ in name: GCC 12
// links lists made from templates of one name together, even from anonymous namespaces.
const KernelTable& pixelForms();
const KernelTable& columnForms();
const KernelTable& horizontalForms();

}  // namespace pixconv::HWY_NAMESPACE

#endif
