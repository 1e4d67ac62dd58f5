#pragma once
// What the processor offers the vector scans of the codec and the text
// searches, which choose between SSE2, which every x86-64 has, and AVX2.

namespace platform {

// Whether AVX2 instructions run here; asked once, as the library loads.
[[gnu::visibility("hidden")]] extern const bool has_avx2;

}  // namespace platform
