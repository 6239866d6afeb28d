// A WebM (Matroska) file writer for one VP9 video track and one Opus audio
// track: EBML header, segment with seek head, info, tracks, clusters of
// simple blocks in time order and cues. The file must be seekable, since
// sizes and the duration are filled in at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

class WebmWriter {
public:
    struct Video {
        uint32_t width = 0, height = 0;
        uint64_t frameNanoseconds = 0;
    };
    struct Audio {
        uint32_t rate = 48000, channels = 2;
        std::vector<uint8_t> codecPrivate;
        uint64_t codecDelayNanoseconds = 0, seekPreRollNanoseconds = 0;
    };
    static constexpr uint64_t kVideoTrack = 1, kAudioTrack = 2;

    explicit WebmWriter(std::FILE* file) : file_(file) {}
    // audio may be null for a file without sound.
    bool Start(const Video& video, const Audio* audio);
    bool AddVideo(uint64_t nanoseconds, const uint8_t* data, size_t bytes, bool keyFrame);
    bool AddAudio(uint64_t nanoseconds, const uint8_t* data, size_t bytes);
    bool Finish(uint64_t durationNanoseconds);

private:
    struct Block {
        uint64_t track, milliseconds;
        bool keyFrame;
        std::vector<uint8_t> data;
    };
    bool Drain(bool all);
    bool WriteBlock(const Block& block);
    bool CloseCluster();
    bool Write(const std::vector<uint8_t>& bytes);
    int64_t Tell() const;

    std::FILE* file_;
    bool hasAudio_ = false;
    std::deque<Block> video_, audio_;
    int64_t segmentData_ = 0, segmentSizeAt_ = 0, seekHeadAt_ = 0, durationAt_ = 0;
    int64_t infoAt_ = 0, tracksAt_ = 0;
    std::vector<uint8_t> cluster_;
    bool clusterOpen_ = false;
    uint64_t clusterTime_ = 0;
    int64_t clusterAt_ = 0;
    struct Cue {
        uint64_t milliseconds;
        int64_t clusterPosition;
    };
    std::vector<Cue> cues_;
};
