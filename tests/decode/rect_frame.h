// A handle with a hand-made destination record and change map, standing in
// for a decoded frame.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "decode/changed_rects.h"
#include "decode/destination.h"
#include "quorb/quorb.h"

class RectFrame {
public:
    RectFrame(uint32_t width, uint32_t decodedHeight) : handle_(new Quorb()) {
        recordSize_ = DestinationRecordSize(width, decodedHeight, false);
        // Exactly the record's size, so any read past it shows under ASan.
        record_.reset(new uint8_t[recordSize_]());
        auto* d = reinterpret_cast<DestinationDescriptor*>(record_.get());
        d->kind = 1;
        d->width = width;
        d->decodedHeight = decodedHeight;
        handle_->Width = width;
        handle_->Height = decodedHeight;
        handle_->Destination = d;
        handle_->DestinationSize = recordSize_;
    }

    Quorb* handle() { return handle_.get(); }
    DestinationDescriptor* destination() { return handle_->Destination; }
    uint32_t mapCapacity() const {
        return recordSize_ - static_cast<uint32_t>(offsetof(DestinationDescriptor, changeMap));
    }
    uint8_t* map() { return destination()->changeMap; }

    // What a decode leaves behind: a fresh map with these groups changed,
    // the strip iteration reset and the state set to a new frame.
    void Decode(const std::vector<uint32_t>& changedGroups) {
        std::memset(map(), 0, mapCapacity());
        for (uint32_t g : changedGroups) map()[g] = 1;
        ResetIteration();
    }
    void ResetIteration() {
        DestinationDescriptor* d = destination();
        d->iterationDone = d->iterationWrapPending = d->iterationStarted = 0;
        d->iterationX = d->iterationY = 0;
        d->mapCursor = 0;
        handle_->RectState = RectStateNewFrame;
    }

private:
    std::unique_ptr<Quorb> handle_;
    std::unique_ptr<uint8_t[]> record_;
    uint32_t recordSize_ = 0;
};
