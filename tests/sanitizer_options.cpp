// Sanitizer settings every test binary starts with, by hand or under ctest.
//
// The sanitizer runtime of this toolchain guesses the bounds of a dynamic TLS
// block from the 16 bytes in front of it when the block starts 16 bytes into a
// page. Mesa's LLVM (loaded with the software GL driver) has such a block,
// allocated on our heap, so whether it lands there depends on the heap layout;
// when it does, the runtime reads the heap chunk header as bounds and the leak
// scan at exit faults on the made-up range. Not tracking __tls_get_addr keeps
// the leak check whole: the blocks are heap chunks reached through the
// thread's DTV, which the static TLS scan covers.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// The test environment's option lists do not survive test registration, so
// the undefined-behaviour checks stop a test here rather than only printing.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
