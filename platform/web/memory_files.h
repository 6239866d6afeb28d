// Files of the web build live in memory: the page hands over the bytes of a
// file it fetched or was given, under a name, and the file layer reads them
// like a file of that name.
#pragma once

#include <cstdint>

// The file layer takes over data (from malloc) and frees it when the name is
// given other bytes or removed. Handles opened before stay readable.
void AddMemoryFile(const char* name, uint8_t* data, uint32_t size);
void RemoveMemoryFile(const char* name);
