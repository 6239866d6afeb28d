// Opening a file of the page with a message a person can act on when the
// decoder refuses it.
#pragma once

#include <cstdint>
#include <string>

#include "quorb/quorb.h"

// Null with message set to a full sentence naming the file when it cannot
// be opened.
Quorb* OpenForPage(const std::string& name, uint32_t flags, std::string* message);

// The sentence for a file that ends early or is damaged inside a frame.
std::string DamagedAtFrame(const std::string& name, uint32_t frame);
