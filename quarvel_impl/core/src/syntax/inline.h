// QUARVEL_INLINE marks the few small functions on a derive's hot paths
// (token copies, template emission, the wire encoding, literal scanning)
// that must be inlined whatever the optimisation level: the core is built at
// -Og, which inlines little on its own.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define QUARVEL_INLINE __forceinline
#else
#define QUARVEL_INLINE [[gnu::always_inline]] inline
#endif
