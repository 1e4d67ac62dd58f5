#include "platform/codec/cpu_features.hpp"

namespace platform {

#if defined(__x86_64__)
const bool has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace platform
