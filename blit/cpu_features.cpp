#include "blit/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

uint32_t CpuFeatures = 0;
uint32_t MMXLevel = 0;

namespace {

// Our vector loops are written with SSE2, so the processor must offer both
// MMX (edx bit 23 of leaf 1) and SSE2 (edx bit 26).
bool ProcessorHasVectorUnit() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid checks that the identification instruction exists first.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & (1u << 23)) && (edx & (1u << 26));
#else
    return false;
#endif
}

}  // namespace

uint32_t DetectMMX() {
    if (!(CpuFeatures & kCpuDetected)) {
        CpuFeatures |= kCpuDetected;
        if (ProcessorHasVectorUnit()) CpuFeatures |= kCpuHasSse2;
    }
    MMXLevel = CpuFeatures == (kCpuHasSse2 | kCpuDetected) ? 2 : 1;
    return MMXLevel;
}

extern "C" int32_t QuorbUseMMX(int32_t setting) {
    if (setting == 0)
        CpuFeatures |= kCpuVectorLoopsOff;
    else if (setting == 1)
        CpuFeatures &= ~kCpuVectorLoopsOff;
    return DetectMMX() == 2 ? 1 : 0;
}
