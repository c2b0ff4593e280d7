/* Preloaded into the game by bench_startup: prints the monotonic time of the
   first buffer swap, the moment the first frame reaches the window. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

void glXSwapBuffers(void* display, unsigned long drawable) {
  static void (*real)(void*, unsigned long);
  static int seen;
  if (!real) real = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
  if (!seen) {
    struct timespec ts;
    seen = 1;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    fprintf(stderr, "first swap at %lld.%09ld\n", (long long)ts.tv_sec, ts.tv_nsec);
  }
  if (real) real(display, drawable);
}
