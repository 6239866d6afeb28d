// A decoder's changed rectangles handed out from a list, for tests and
// benchmarks that present frames without decoding any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorb/quorb.h"

struct ScriptedRects {
    std::vector<QuorbRect> rects;
    size_t next = 0;  // the one handed out next
};

inline ScriptedRects& ScriptedChangedRects() {
    static ScriptedRects script;
    return script;
}

// A NextChangedRect: the list's next rectangle into the handle, 0 after the last.
inline int32_t NextScriptedRect(Quorb* handle, uint32_t) {
    ScriptedRects& script = ScriptedChangedRects();
    if (script.next >= script.rects.size()) return 0;
    const QuorbRect& r = script.rects[script.next++];
    handle->ChangedX = r.left;
    handle->ChangedY = r.top;
    handle->ChangedWidth = r.right - r.left;
    handle->ChangedHeight = r.bottom - r.top;
    return 1;
}
