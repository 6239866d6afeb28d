/*
 * Turns exported files back into plain memory so that tests can compare them with pictures
 * computed straight from the encoder input. ShownPictures builds the expected side in RGB and
 * ExactLuma takes its luma, while ReadGif, ReadWebm and ParseY4m build the decoded side. Failures
 * the readers detect go into the movie's error field, so look at it before the other fields, which
 * may hold what was read up to that point. For WebM, a Collector first gathers tracks and packets
 * from the parser, and only then are the packets decoded, track by track.
 */
#include "export_readers.h"

#include <gif_lib.h>
#include <opus.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <webm/callback.h>
#include <webm/file_reader.h>
#include <webm/webm_parser.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace quorbenc;

std::vector<ShownPicture> ShownPictures(const EncoderInput& input) {
    uint32_t width = input.settings.width, stored = input.settings.height;
    bool scaled = input.settings.scaling != HeightScaling::None;
    uint32_t height = scaled ? 2 * stored : stored;
    uint32_t coveredWidth = width / 4 * 4, coveredHeight = stored / 4 * 4;
    std::vector<ShownPicture> pictures;
    for (const EncoderFrame& frame : input.frames) {
        Palette palette = StoredPalette(frame.palette);
        ShownPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
        for (uint32_t y = 0; y < height; ++y) {
            uint32_t source = scaled ? y / 2 : y;
            bool blank = input.settings.scaling == HeightScaling::Interlace && (y & 1);
            for (uint32_t x = 0; x < width; ++x) {
                // Uncovered and blanked pixels keep index 0, so they take the colour of palette
                // entry 0, which need not be black.
                uint8_t index = 0;
                if (!blank && x < coveredWidth && source < coveredHeight)
                    index = frame.pixels[size_t(source) * width + x];
                std::memcpy(&picture.rgb[(size_t(y) * width + x) * 3], &palette[3 * index], 3);
            }
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

GifMovie ReadGif(const std::string& path) {
    GifMovie movie;
    int fault = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &fault);
    if (!gif) {
        movie.error = GifErrorString(fault);
        return movie;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        // The message is taken before the close, which frees gif.
        movie.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &fault);
        return movie;
    }
    movie.width = uint32_t(gif->SWidth);
    movie.height = uint32_t(gif->SHeight);
    // One canvas serves the whole movie and is not cleared between images, so a frame that stores
    // only a changed rectangle keeps the earlier pixels around it.
    std::vector<uint8_t> canvas(size_t(movie.width) * movie.height * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // giflib attaches the extension blocks it reads before an image to that image, so the loop
        // marker turns up here and not in a list of the whole file.
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0)
                movie.loops = true;
        }
        // A frame without a control block gets a delay of 0. Only the delay is used from the
        // block.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        movie.delays.push_back(control.DelayTime);
        const GifImageDesc& desc = image.ImageDesc;
        // A frame's own table wins over the global one, and localTable records which case applied.
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        movie.localTable.push_back(desc.ColorMap != nullptr);
        movie.areas.push_back(uint32_t(desc.Width * desc.Height));
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                int cx = desc.Left + x, cy = desc.Top + y;
                // Pixels outside the screen are dropped, though areas above still counts them.
                if (cx >= int(movie.width) || cy >= int(movie.height)) continue;
                const GifColorType& c = colours->Colors[image.RasterBits[y * desc.Width + x]];
                uint8_t* out = &canvas[(size_t(cy) * movie.width + cx) * 3];
                out[0] = c.Red;
                out[1] = c.Green;
                out[2] = c.Blue;
            }
        // Stores a copy, since the next image goes on drawing into the same canvas.
        movie.canvases.push_back(canvas);
    }
    DGifCloseFile(gif, &fault);
    return movie;
}

namespace {

struct TrackInfo {
    std::string codec;
    std::vector<uint8_t> codecPrivate;
    uint32_t width = 0, height = 0, channels = 0;
};

// One frame's compressed bytes with the track they belong to, kept in file order because the
// decoders depend on it.
struct Packet {
    uint64_t track, milliseconds;
    std::vector<uint8_t> data;
};

// Receives the parser's events for one file. State carries over between them: the cluster gives
// the base time, the block start opens current, and OnFrame fills current and moves it to packets.
class Collector : public webm::Callback {
public:
    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
        duration = info.duration.value();
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override {
        // Creates the entry on first sight of the number, the same number that blocks later use to
        // name their track.
        TrackInfo& track = tracks[entry.track_number.value()];
        track.codec = entry.codec_id.value();
        track.codecPrivate = entry.codec_private.value();
        if (entry.video.is_present()) {
            track.width = uint32_t(entry.video.value().pixel_width.value());
            track.height = uint32_t(entry.video.value().pixel_height.value());
        }
        if (entry.audio.is_present()) track.channels = uint32_t(entry.audio.value().channels.value());
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster,
                                webm::Action* action) override {
        clusterTime = cluster.timecode.value();
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block,
                                    webm::Action* action) override {
        // A block's timecode is a signed offset from its cluster, hence the signed sum: cluster
        // 1000 with offset -20 gives 980. The data starts empty for OnFrame to append to.
        current = {block.track_number, uint64_t(int64_t(clusterTime) + block.timecode), {}};
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    // Reads until the frame is complete, since the reader may deliver fewer bytes than asked for.
    webm::Status OnFrame(const webm::FrameMetadata&, webm::Reader* reader, std::uint64_t* remaining) override {
        while (*remaining > 0) {
            // Grows for the full remainder, then shrinks to what arrived. If 60 of 100 bytes come
            // first, data goes to 100, back to 60, and the next round asks for 40 at offset 60.
            size_t at = current.data.size();
            current.data.resize(at + size_t(*remaining));
            std::uint64_t got = 0;
            webm::Status status = reader->Read(size_t(*remaining), current.data.data() + at, &got);
            current.data.resize(at + size_t(got));
            *remaining -= got;
            if (!status.completed_ok() && status.code != webm::Status::kOkPartial) return status;
            // A partial read without a single byte would repeat for ever, so it ends the frame
            // instead.
            if (status.code == webm::Status::kOkPartial && got == 0) return status;
        }
        packets.push_back(std::move(current));
        return webm::Status(webm::Status::kOkCompleted);
    }

    std::map<uint64_t, TrackInfo> tracks;
    std::vector<Packet> packets;
    Packet current;
    uint64_t clusterTime = 0;
    double duration = 0;
};

// Feeds one track's packets to a fresh VP9 decoder in file order, as later frames may refer to
// earlier ones. On a decoding error the frames already appended stay in the movie.
void DecodeVideo(const std::vector<Packet>& packets, uint64_t track, WebmMovie* movie) {
    vpx_codec_ctx_t codec;
    if (vpx_codec_dec_init(&codec, vpx_codec_vp9_dx(), nullptr, 0) != VPX_CODEC_OK) {
        movie->error = "no VP9 decoder";
        return;
    }
    for (const Packet& packet : packets) {
        if (packet.track != track) continue;
        if (vpx_codec_decode(&codec, packet.data.data(), unsigned(packet.data.size()), nullptr, 0) != VPX_CODEC_OK) {
            movie->error = std::string("VP9: ") + vpx_codec_error(&codec);
            break;
        }
        vpx_codec_iter_t iterator = nullptr;
        // A packet may yield no picture or several, so the decoder is drained until it returns
        // null; each picture gets its packet's time.
        while (vpx_image_t* image = vpx_codec_get_frame(&codec, &iterator)) {
            movie->frameMilliseconds.push_back(packet.milliseconds);
            movie->frameWidths.push_back(image->d_w);
            movie->frameHeights.push_back(image->d_h);
            movie->fullChroma = image->fmt == VPX_IMG_FMT_I444;
            std::vector<uint8_t> luma(size_t(image->d_w) * image->d_h), chroma;
            // Rows are copied one by one because the stride may be wider than the picture. The
            // copy is needed as the image belongs to the decoder.
            for (unsigned y = 0; y < image->d_h; ++y)
                std::memcpy(&luma[size_t(y) * image->d_w], image->planes[0] + size_t(y) * image->stride[0], image->d_w);
            // Subsampled chroma rounds up, so a width of 37 has 19 chroma samples a row.
            unsigned cw = movie->fullChroma ? image->d_w : (image->d_w + 1) / 2;
            unsigned ch = movie->fullChroma ? image->d_h : (image->d_h + 1) / 2;
            for (int plane = 1; plane <= 2; ++plane)
                for (unsigned y = 0; y < ch; ++y)
                    chroma.insert(chroma.end(), image->planes[plane] + size_t(y) * image->stride[plane],
                                  image->planes[plane] + size_t(y) * image->stride[plane] + cw);
            movie->lumas.push_back(std::move(luma));
            movie->chroma.push_back(std::move(chroma));
        }
    }
    vpx_codec_destroy(&codec);
}

void DecodeAudio(const std::vector<Packet>& packets, uint64_t track, const TrackInfo& info, WebmMovie* movie) {
    // Set before the header check, so a track with a bad header still counts as present, with
    // error set.
    movie->hasAudio = true;
    movie->audioChannels = info.channels;
    if (info.codecPrivate.size() < 19 || std::memcmp(info.codecPrivate.data(), "OpusHead", 8) != 0) {
        movie->error = "no Opus header";
        return;
    }
    // The pre-skip is little-endian at bytes 10 and 11: 0x38, 0x01 gives 312. The size check above
    // keeps both in range.
    uint32_t preSkip = info.codecPrivate[10] | uint32_t(info.codecPrivate[11]) << 8;
    int fault = 0;
    OpusDecoder* decoder = opus_decoder_create(48000, int(info.channels), &fault);
    // Room for 120 ms at 48 kHz, the longest an Opus packet can last, for every channel.
    std::vector<float> pcm(size_t(5760) * info.channels);
    uint64_t samples = 0;
    for (const Packet& packet : packets) {
        if (packet.track != track) continue;
        int got = opus_decode_float(decoder, packet.data.data(), opus_int32(packet.data.size()), pcm.data(), 5760, 0);
        if (got < 0) {
            movie->error = std::string("Opus: ") + opus_strerror(got);
            break;
        }
        samples += uint64_t(got);
    }
    opus_decoder_destroy(decoder);
    // got counts samples per channel, so the total does too. The comparison keeps the unsigned
    // subtraction from wrapping when the stream is shorter than the pre-skip.
    movie->audioSamples = samples > preSkip ? samples - preSkip : 0;
}

}  // namespace

WebmMovie ReadWebm(const std::string& path) {
    WebmMovie movie;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        movie.error = "cannot open " + path;
        return movie;
    }
    webm::FileReader reader(file);  // closes the file
    Collector collector;
    webm::WebmParser parser;
    webm::Status status = parser.Feed(&collector, &reader);
    if (!status.completed_ok()) {
        movie.error = "the parser stopped with status " + std::to_string(int(status.code));
        return movie;
    }
    movie.durationMilliseconds = collector.duration;
    // Decoding waits until Feed has returned, when the packet list is complete. Tracks come in
    // order of number, and a later track's error replaces an earlier one.
    for (const auto& [number, track] : collector.tracks) {
        if (track.codec == "V_VP9") {
            movie.width = track.width;
            movie.height = track.height;
            DecodeVideo(collector.packets, number, &movie);
        } else if (track.codec == "A_OPUS") {
            DecodeAudio(collector.packets, number, track, &movie);
        } else {
            movie.error = "unexpected codec " + track.codec;
        }
    }
    return movie;
}

Y4mMovie ParseY4m(const std::string& bytes) {
    Y4mMovie movie;
    size_t newline = bytes.find('\n');
    if (newline == std::string::npos || bytes.rfind("YUV4MPEG2 ", 0) != 0) {
        movie.error = "no YUV4MPEG2 header";
        return movie;
    }
    movie.header = bytes.substr(0, newline);
    std::istringstream words(movie.header);
    bool full = false;
    for (std::string word; words >> word;) {
        if (word[0] == 'W') movie.width = uint32_t(std::stoul(word.substr(1)));
        if (word[0] == 'H') movie.height = uint32_t(std::stoul(word.substr(1)));
        // Only the exact word C444 selects full chroma; every other colour word is sized as 4:2:0.
        if (word == "C444") full = true;
    }
    size_t chroma = full ? size_t(movie.width) * movie.height
                         : size_t((movie.width + 1) / 2) * ((movie.height + 1) / 2);
    // For 37 x 19, luma is 703 bytes and each 4:2:0 chroma plane 19 x 10 = 190, so a frame has
    // 1083 bytes; with C444 it has 2109.
    size_t frameBytes = size_t(movie.width) * movie.height + 2 * chroma;
    size_t at = newline + 1;
    while (at < bytes.size()) {
        // The marker must be bare, without frame parameters, and the whole frame must fit in the
        // rest. Frames before a damaged one stay in the movie.
        if (bytes.compare(at, 6, "FRAME\n") != 0 || at + 6 + frameBytes > bytes.size()) {
            movie.error = "a damaged frame at byte " + std::to_string(at);
            return movie;
        }
        movie.frames.emplace_back(bytes.begin() + long(at + 6), bytes.begin() + long(at + 6 + frameBytes));
        at += 6 + frameBytes;
    }
    return movie;
}

// A file that cannot be opened reads as empty text, so ParseY4m reports a missing header.
Y4mMovie ReadY4m(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return ParseY4m(text.str());
}

double LumaPsnr(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& exact) {
    // Planes of different or zero size score 0, so a wrong picture size fails any minimum a test
    // sets.
    if (decoded.size() != exact.size() || exact.empty()) return 0;
    double squares = 0;
    for (size_t i = 0; i < exact.size(); ++i) {
        double d = double(decoded[i]) - exact[i];
        squares += d * d;
    }
    // Equal planes would divide by zero below. For comparison, an error of 1 in every sample gives
    // about 48.1 dB.
    if (squares == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(exact.size()) / squares);
}

std::vector<uint8_t> ExactLuma(const ShownPicture& picture) {
    std::vector<uint8_t> luma(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < luma.size(); ++i) {
        int r = picture.rgb[3 * i], g = picture.rgb[3 * i + 1], b = picture.rgb[3 * i + 2];
        // Fixed point in 256ths, with 128 added to round. White gives (56100 + 128) >> 8 = 219,
        // plus 16 makes 235; black gives 16, so the result fits a byte.
        luma[i] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    }
    return luma;
}
