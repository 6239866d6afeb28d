// Keeping the current record inside the record buffer, whatever the tables say.
#pragma once

#include "quorb/quorb.h"

// Sets RecordSize for the current record and moves Record back inside
// [RecordBuffer, RecordBuffer + RecordBufferSize] when it lies outside. A
// record that does not fit (a table pointing past the data the file holds)
// is cut to what fits and stops playback through ReadError.
void BoundCurrentRecord(Quorb* handle);
