// Foreground and background reads through the read-ahead ring. File reads
// start on 4096-byte boundaries of the holder file and are whole blocks;
// large requests go straight into the caller's buffer.
#include <cstring>

#include "container/container.h"
#include "platform/platform.h"
#include "sound/track_setup.h"

namespace {

constexpr uint32_t kBlock = 4096;
constexpr uint32_t kLargestDirectRead = 16384;

// Slows a read that began at start and read bytes down to readSpeed bytes
// per second. Busy on purpose: the wait stands in for a slow device.
void WaitForReadSpeed(uint32_t readSpeed, uint32_t start, uint32_t bytes) {
    if (readSpeed == 0) return;
    uint32_t duration = static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 1000u / readSpeed);
    while (ClockMilliseconds() - start < duration) {
    }
}

void WrapRingRead(Quorb* handle) {
    handle->RingRead = handle->RingBase;
    handle->RingEnd = handle->RingBase + handle->RingSize;
    if (handle->RingFill == 0) handle->RingWrite = handle->RingBase;
}

// Hands out ring bytes to out; returns how many.
uint32_t TakeFromRing(Quorb* handle, uint8_t* out, uint32_t wanted) {
    uint32_t delivered = 0;
    while (handle->RingFill != 0 && delivered < wanted) {
        if (handle->RingRead >= handle->RingEnd) WrapRingRead(handle);  // never copy nothing forever
        uint32_t n = static_cast<uint32_t>(handle->RingEnd - handle->RingRead);
        if (wanted - delivered < n) n = wanted - delivered;
        if (handle->RingFill < n) n = handle->RingFill;
        std::memcpy(out + delivered, handle->RingRead, n);
        handle->RingFill -= n;
        handle->ReadPosition += n;
        handle->RingRead += n;
        delivered += n;
        if (handle->RingRead >= handle->RingEnd) WrapRingRead(handle);
    }
    return delivered;
}

}  // namespace

uint32_t ReadData(Quorb* handle, void* buffer, uint32_t count) {
    uint32_t start = ClockMilliseconds();
    uint32_t fileBytes = 0, delivered = 0;
    auto* out = static_cast<uint8_t*>(buffer);

    if (!handle->RingBase) {
        fileBytes = delivered = FileRead(handle->File, out, count);
    } else {
        for (;;) {
            delivered += TakeFromRing(handle, out + delivered, count - delivered);
            if (delivered == count) break;

            QuorbServiceSound();
            bool shortBlock = false;
            while (count - delivered > kBlock) {
                uint32_t wanted = count - delivered;
                uint32_t block = wanted > kLargestDirectRead ? kLargestDirectRead : wanted & ~(kBlock - 1);
                uint32_t got = FileRead(handle->File, out + delivered, block);
                delivered += got;
                fileBytes += got;
                handle->ReadPosition += got;
                QuorbServiceSound();
                if (got < block) {
                    shortBlock = true;
                    break;
                }
            }
            if (shortBlock) {
                handle->ReadError = 1;
                break;
            }
            if (delivered == count) break;

            // The tail goes through the ring so that the file stays on block boundaries.
            uint32_t wanted = count - delivered;
            uint32_t got = FileRead(handle->File, handle->RingBase, kBlock);
            handle->RingRead = handle->RingBase;
            handle->RingWrite = handle->RingBase + got;
            handle->RingFill = got;
            fileBytes += got;
            if (got == kBlock || got >= wanted) continue;
            handle->ReadError = 1;
            break;
        }
    }

    handle->BytesRead += fileBytes;
    WaitForReadSpeed(handle->ReadSpeed, start, fileBytes);
    handle->ReadTime += ClockMilliseconds() - start;
    return delivered;
}

uint32_t BackgroundRead(Quorb* handle) {
    if (handle->FrameNumber >= handle->Frames) return 0;
    if (static_cast<int32_t>(handle->RingSize - handle->RingFill) < static_cast<int32_t>(kBlock)) return 0;
    // The block always fits: the ring has RingSize + 4096 bytes of memory.
    if (static_cast<uint32_t>(handle->RingWrite - handle->RingBase) > handle->RingSize) return 0;

    uint32_t start = ClockMilliseconds();
    uint32_t got = FileRead(handle->File, handle->RingWrite, kBlock);
    handle->RingFill += got;
    handle->RingWrite += got;
    if (handle->RingWrite > handle->RingEnd) {
        // The block ran into the spare bytes; this pass of the ring ends there.
        handle->RingEnd = handle->RingWrite;
        handle->RingWrite = handle->RingBase;
    }
    if (handle->RingFill > handle->RingPeak) handle->RingPeak = handle->RingFill;
    handle->BackgroundBytes += got;
    WaitForReadSpeed(handle->ReadSpeed, start, got);
    handle->BackgroundTime += ClockMilliseconds() - start;
    return got;
}
