/*
 * Builds the plain kernel table by instantiating the kernel list with a policy template.
 */
#include "pixconv/kernels/kernel_table.h"

#include "pixconv/kernels/kernel_list.h"

namespace pixconv {
namespace {

// The policy: `KernelList` names a kernel type, `run` supplies its function pointer.
template <class Kernel>
struct Plain {
  static constexpr RowKernel run = runPlain<Kernel>;
};

}  // namespace

const KernelTable& plainKernels() { return KernelList<Plain>::kTable; }

}  // namespace pixconv
