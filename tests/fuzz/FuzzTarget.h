#pragma once

// One fuzz target per reader of outside input. With VANTIK_LIBFUZZER a target file is a
// libFuzzer binary of its own; otherwise its body is registered by name, so that the
// replay test runs the kept corpus and the regression inputs through the same checks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace Fuzz {
using Entry = int (*)(const uint8_t* data, size_t size);

inline std::map<std::string, Entry>& registry() {
  static std::map<std::string, Entry> targets;
  return targets;
}

struct Registration {
  Registration(const char* name, Entry entry) { registry()[name] = entry; }
};

[[noreturn]] inline void failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}
} // namespace Fuzz

// What must hold for every input; a violation aborts, which libFuzzer reports as a crash.
#define FUZZ_CHECK(cond)                                                                                               \
  do {                                                                                                                 \
    if (!(cond))                                                                                                       \
      ::Fuzz::failed(#cond, __FILE__, __LINE__);                                                                       \
  } while (false)

#ifdef VANTIK_LIBFUZZER
#define VANTIK_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define VANTIK_FUZZ_TARGET(name)                                                                                       \
  static int fuzz_##name(const uint8_t* data, size_t size);                                                            \
  static const ::Fuzz::Registration fuzzRegistration_##name(#name, fuzz_##name);                                       \
  static int fuzz_##name(const uint8_t* data, size_t size)
#endif
