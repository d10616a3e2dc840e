#include "pixconv/kernels/kernel_table.h"

#include "pixconv/kernels/kernel_list.h"

namespace pixconv {
namespace {

template <class Kernel>
struct Plain : Kernel {};

}  // namespace

const KernelTable& activeKernels() { return KernelList<Plain>::kTable; }

}  // namespace pixconv
