// Process-wide choice between the plain loops and the vector (SSE2) loops,
// shared by the blit library and the frame decoder.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

constexpr uint32_t kCpuHasSse2 = 1;         // MMX and SSE2: the vector unit our loops use
constexpr uint32_t kCpuDetected = 2;        // detection has run
constexpr uint32_t kCpuVectorLoopsOff = 4;  // QuorbUseMMX(0)

extern uint32_t CpuFeatures;
extern uint32_t MMXLevel;  // 0 not detected, 1 plain loops, 2 vector loops

// Detects once per process and returns MMXLevel.
uint32_t DetectMMX();

// MMXLevel, detecting first when that has not happened yet.
inline uint32_t CurrentMMXLevel() { return MMXLevel ? MMXLevel : DetectMMX(); }
inline bool UseVectorLoops() { return CurrentMMXLevel() == 2; }
