// QUARVEL_INLINE marks the few small functions on a derive's hot paths
// (token text copies, template emission, the wire encoding, literal scanning)
// that must be inlined whatever the optimisation level: the core is built at
// -Og, which inlines little on its own. The parser's cursor steps and the
// comparisons of token texts are left to the compiler: forced inline at
// every use they made the core's compile 5% larger for about 1.5% of a
// derive's run.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define QUARVEL_INLINE __forceinline
#else
#define QUARVEL_INLINE [[gnu::always_inline]] inline
#endif
