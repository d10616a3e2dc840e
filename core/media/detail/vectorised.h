#pragma once

/// Marks a function of plain loops to be compiled for wider vector units as well; the loader picks the best form.
/// That choice is made before a sanitizer's runtime is ready, so sanitized builds have the one form only.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define OV_VECTORISED [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#else
#define OV_VECTORISED
#endif
