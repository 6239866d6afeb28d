// Audio chunks of a frame record: plain PCM or delta-coded with byte trees.
#pragma once

#include <cstdint>

// PCM bytes the chunk yields: 0 for no chunk, the decoded-size word for a
// compressed track (rate word bit 31), else the chunk length - 4. A length
// word too small for its own fields yields 0.
uint32_t AudioChunkBytes(const uint8_t* chunk, uint32_t rateWord);

// Decodes count bytes of a compressed chunk (chunk points at its length
// word, which bounds every read) into the ring [ringStart, ringEnd) from
// writePosition on, wrapping at ringEnd. treeArea holds 8192 bytes. Only
// whole sample frames are written, never more than count bytes. A chunk
// that says it carries no data gets count bytes of silenceByte (0x80 is
// silence for 8-bit tracks, 0 for 16-bit ones).
void DecodeAudioChunk(const uint8_t* chunk, uint32_t count, uint8_t* treeArea, uint8_t* ringStart,
                      uint8_t* ringEnd, uint8_t* writePosition, uint8_t silenceByte = 0x80);

// Copies count plain PCM bytes into the ring the same way.
void CopyAudioChunk(const uint8_t* pcm, uint32_t count, uint8_t* ringStart, uint8_t* ringEnd,
                    uint8_t* writePosition);

// How byte trees are decoded: through lookup tables (what DecodeAudioChunk
// does), or walked bit by bit, the plain form the tables are checked against.
enum class AudioTreeDecoding { Tables, Walk };
void DecodeAudioChunkWith(AudioTreeDecoding decoding, const uint8_t* chunk, uint32_t count, uint8_t* treeArea,
                          uint8_t* ringStart, uint8_t* ringEnd, uint8_t* writePosition, uint8_t silenceByte);
