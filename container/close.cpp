// QuorbClose: gives back everything the handle owns.
#include <cstring>

#include "container/container.h"
#include "platform/aligned_memory.h"
#include "platform/platform.h"
#include "sound/track_setup.h"

void QuorbClose(Quorb* handle) {
    if (!handle) return;
    DebugLineUnsigned("QuorbClose: ", reinterpret_cast<uintptr_t>(handle));
    CloseSoundTracks(handle);
    // A preloading open leaves kInvalidFile here; a file handle that the caller passed in stays
    // open for the caller.
    if (handle->File != kInvalidFile && !(handle->OpenFlags & QUORB_OPEN_FILE_HANDLE)) FileClose(handle->File);
    AlignedFree(handle->Destination);
    AlignedFree(handle->VideoTreesBlock);
    AlignedFree(handle->FrameSizes);  // the table block starts with the sizes
    AlignedFree(handle->RecordBuffer);
    AlignedFree(handle->RingBase);
    // Read before the memset clears OpenFlags: a block that the caller supplied must not go to
    // AlignedFree.
    bool callerMemory = (handle->OpenFlags & QUORB_OPEN_CALLER_MEMORY) != 0;
    std::memset(handle, 0, sizeof *handle);
    if (!callerMemory) AlignedFree(handle);
}
