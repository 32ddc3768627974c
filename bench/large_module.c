/* Bulk for the large module of the benchmarks: built together with the
 * scripted test module (testdata/wasm/scripted.c), which does the run, it
 * adds 1,024 functions of about 3 KB of code each, all in the function
 * table as Go puts every function there. The module comes to about 3 MB,
 * the size of a Go line-protocol parser (3 MB, 1,900 functions), and its
 * compiled file to about twice that: what a warm run of telegraf-parse
 * reads, checks and loads. None of these functions is called. */
#include <stddef.h>
#include <stdint.h>

/* One step: a load, a multiply-add, a branch, a store. */
#define STEP(N, K)                                                      \
  acc = acc * (2654435761u + (K)) + p[((N) + (K)) % n];                 \
  if (acc & (1u << ((K) % 31)))                                         \
    acc ^= (uint32_t)(N) << ((K) % 7);                                  \
  else                                                                  \
    out[(K) % 16] += acc >> ((K) % 5);
#define STEPS(N, K) \
  STEP(N, K##0) STEP(N, K##1) STEP(N, K##2) STEP(N, K##3) STEP(N, K##4) STEP(N, K##5) STEP(N, K##6) STEP(N, K##7)

#define FUNCTION(N)                                                                                  \
  __attribute__((noinline)) static uint32_t f##N(const unsigned char *p, size_t n, uint32_t *out,    \
                                                 uint32_t acc) {                                     \
    if (n == 0) return acc;                                                                          \
    STEPS(N, 1) STEPS(N, 2) STEPS(N, 3) STEPS(N, 4) STEPS(N, 5) STEPS(N, 6)                          \
    return acc;                                                                                      \
  }
#define FUNCTIONS_8(N) \
  FUNCTION(N##0) FUNCTION(N##1) FUNCTION(N##2) FUNCTION(N##3) FUNCTION(N##4) FUNCTION(N##5) FUNCTION(N##6) FUNCTION(N##7)
#define FUNCTIONS_64(N)                                                                                    \
  FUNCTIONS_8(N##0) FUNCTIONS_8(N##1) FUNCTIONS_8(N##2) FUNCTIONS_8(N##3) FUNCTIONS_8(N##4) FUNCTIONS_8(N##5) \
      FUNCTIONS_8(N##6) FUNCTIONS_8(N##7)
#define FUNCTIONS_512(N)                                                                                          \
  FUNCTIONS_64(N##0) FUNCTIONS_64(N##1) FUNCTIONS_64(N##2) FUNCTIONS_64(N##3) FUNCTIONS_64(N##4) FUNCTIONS_64(N##5) \
      FUNCTIONS_64(N##6) FUNCTIONS_64(N##7)

FUNCTIONS_512(1)
FUNCTIONS_512(2)

#define ADDRESSES_8(N) f##N##0, f##N##1, f##N##2, f##N##3, f##N##4, f##N##5, f##N##6, f##N##7,
#define ADDRESSES_64(N)                                                                                      \
  ADDRESSES_8(N##0) ADDRESSES_8(N##1) ADDRESSES_8(N##2) ADDRESSES_8(N##3) ADDRESSES_8(N##4) ADDRESSES_8(N##5) \
      ADDRESSES_8(N##6) ADDRESSES_8(N##7)
#define ADDRESSES_512(N)                                                                       \
  ADDRESSES_64(N##0) ADDRESSES_64(N##1) ADDRESSES_64(N##2) ADDRESSES_64(N##3) ADDRESSES_64(N##4) \
      ADDRESSES_64(N##5) ADDRESSES_64(N##6) ADDRESSES_64(N##7)

/* Kept by the linker ("used"), which keeps every function it names. */
__attribute__((used)) uint32_t (*const large_module_functions[])(const unsigned char *, size_t, uint32_t *,
                                                                  uint32_t) = {ADDRESSES_512(1) ADDRESSES_512(2)};
