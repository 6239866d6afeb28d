// WebM: the picture converted from the palette and coded as VP9 at the
// file's frame rate, the chosen track resampled to 48 kHz and coded as
// Opus, both stamped from the frame clock and the sample count, so the
// two stay together however long the file.
#include <opus.h>
#include <unistd.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "export_picture.h"
#include "export_resample.h"
#include "exporter.h"
#include "webm_writer.h"

namespace {

constexpr uint32_t kOpusRate = 48000;
constexpr uint32_t kOpusFrame = 960;  // 20 ms
// Has to agree with the two constants above: 960 / 48000 s is 20,000,000 ns, the step by which
// EncodeSound stamps its packets.
constexpr uint64_t kOpusFrameNanoseconds = 20000000;
// 80 ms of sound a player decodes and discards after a seek, so that the Opus decoder has settled.
constexpr uint64_t kSeekPreRoll = 80000000;
// The quantiser of constant-quality coding: keeps the sharp edges of
// palette pictures well above 35 dB, noise included.
constexpr unsigned kQuality = 12;
// Real-time coding at its fastest setting: several times faster than the
// good-quality setting for files about a half larger, still far above the
// quality bound at this quantiser.
constexpr int kSpeed = 8;
constexpr uint32_t kKeyFrameSeconds = 5;

// Begin sets up the encoders and then the writer. Frame turns a picture into planes, encodes it
// and passes the packets on through TakePackets; Sound goes through converted_, the resampler and
// EncodeSound. Finish drains both encoders before it closes the writer. Without a track opus_
// stays null, and the sound steps do nothing.
class WebmExporter : public Exporter {
public:
    WebmExporter(const ExportOptions& options, StagedOutput& out) : options_(options), out_(out), writer_(out.file()) {}
    // Also runs after a Begin that failed half-way, so each resource is freed only if it was made.
    // The codec context is a plain struct and needs codecOpen_ to tell.
    ~WebmExporter() override {
        if (image_) vpx_img_free(image_);
        if (codecOpen_) vpx_codec_destroy(&codec_);
        if (opus_) opus_encoder_destroy(opus_);
    }

    bool Begin(const ExportSource& source, std::string* error) override {
        source_ = source;
        if (!out_.seekable()) {
            *error = "WebM needs a file to write to, not standard output";
            return false;
        }
        if (!StartVideo(error)) return false;
        WebmWriter::Audio audio;
        if (source.track >= 0 && !StartSound(&audio, error)) return false;
        WebmWriter::Video video{source.width, source.height, FrameStartNanoseconds(1, source.frameTime)};
        // The writer starts last because its audio header needs the codec delay and private data,
        // which StartSound knows only after asking the Opus encoder for its look-ahead.
        if (!writer_.Start(video, source.track >= 0 ? &audio : nullptr)) {
            *error = out_.WriteFault();
            return false;
        }
        return true;
    }

    bool Frame(const ShownFrame& frame, std::string* error) override {
        // palette_ starts as zeros, so a black first palette would compare equal and leave yuv_
        // unbuilt; the first frame therefore builds the table regardless. Later frames rebuild it
        // only when the colours change.
        if (frame.shown == 0 || std::memcmp(palette_, frame.palette, sizeof palette_) != 0) {
            std::memcpy(palette_, frame.palette, sizeof palette_);
            BuildYuvPalette(palette_, &yuv_);
        }
        YuvPlanes planes{image_->planes[0], image_->planes[1], image_->planes[2], image_->stride[0],
                         image_->stride[1], image_->stride[2]};
        PictureToYuv(frame.pixels, frame.width, frame.height, yuv_, image_->fmt == VPX_IMG_FMT_I444, planes);
        // The time base is one frame, so the frame number is the timestamp and the duration is 1.
        if (vpx_codec_encode(&codec_, image_, frame.shown, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK)
            return CodecFailed(error);
        frames_ = frame.shown + 1;
        return TakePackets(error);
    }

    bool Sound(const uint8_t* pcm, uint32_t bytes, std::string* error) override {
        if (!opus_) return true;
        uint32_t sampleBytes = source_.bits / 8;
        size_t samples = bytes / sampleBytes;
        // Both formats become floats from -1 up to just under 1. 16-bit samples are little-endian
        // and signed: bytes 00 80 give -32768, thus -1.0. 8-bit samples are unsigned around 128:
        // 128 gives 0 and 255 gives 127 / 128.
        converted_.resize(samples);
        for (size_t i = 0; i < samples; ++i)
            converted_[i] = source_.bits == 16
                                ? float(int16_t(uint16_t(pcm[2 * i] | pcm[2 * i + 1] << 8))) / 32768.0f
                                : float(int(pcm[i]) - 128) / 128.0f;
        resampler_->Push(converted_.data(), samples / source_.channels);
        return EncodeSound(false, error);
    }

    bool Finish(std::string* error) override {
        // A null picture tells libvpx that the input is over; the packets still held then come out
        // below.
        if (vpx_codec_encode(&codec_, nullptr, 0, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK) return CodecFailed(error);
        if (!TakePackets(error)) return false;
        if (opus_) {
            // The encoder's look-ahead has to be pushed through as well.
            std::vector<float> tail(size_t(preSkip_) * source_.channels, 0.0f);
            // The filter's remaining output has to come first, or the silence would land inside
            // the sound. The zeros are counted at 48 kHz and so go behind the resampler's output,
            // not through Push: a look-ahead of 312 with two channels takes 624 of them.
            resampler_->Finish();
            std::vector<float>& out = resampler_->output();
            out.insert(out.end(), tail.begin(), tail.end());
            if (!EncodeSound(true, error)) return false;
        }
        // The length follows the picture: 250 frames with a frameTime of 4000 give 10 seconds.
        if (!writer_.Finish(FrameStartNanoseconds(frames_, source_.frameTime))) {
            *error = out_.WriteFault();
            return false;
        }
        return true;
    }

private:
    bool StartVideo(std::string* error) {
        vpx_codec_iface_t* iface = vpx_codec_vp9_cx();
        vpx_codec_enc_cfg_t config;
        if (vpx_codec_enc_config_default(iface, &config, 0) != VPX_CODEC_OK) {
            *error = "libvpx has no VP9 encoder";
            return false;
        }
        // Lossless output keeps full-size chroma, since averaging 2 x 2 pixels would already lose
        // colour. VP9 carries 4:4:4 in profile 1, while profile 0 is limited to 4:2:0, so the
        // profile and the image format below must change together.
        bool full444 = options_.lossless;
        config.g_w = source_.width;
        config.g_h = source_.height;
        config.g_profile = full444 ? 1 : 0;
        // One tick is one frame: a frameTime of 4000 gives 4000 / 100000 s, or 25 frames a second.
        // TakePackets relies on this when it reads pts as a frame number.
        config.g_timebase = {int(source_.frameTime), 100000};
        config.g_lag_in_frames = 0;  // one packet per frame, in order
        // If sysconf fails, its -1 becomes a huge unsigned number and is clamped to 4.
        config.g_threads = std::clamp<unsigned>(unsigned(sysconf(_SC_NPROCESSORS_ONLN)), 1, 4);
        config.rc_end_usage = VPX_Q;
        config.rc_min_quantizer = 0;
        config.rc_max_quantizer = 63;
        config.kf_mode = VPX_KF_AUTO;
        // The longest distance between key frames, in frames: 5 * 100000 / 4000 = 125. Frames
        // longer than five seconds would give 0, hence the lower bound of 1.
        config.kf_max_dist = std::max<unsigned>(1, kKeyFrameSeconds * 100000 / source_.frameTime);
        config.g_error_resilient = 0;
        if (vpx_codec_enc_init(&codec_, iface, &config, 0) != VPX_CODEC_OK) {
            *error = std::string("VP9 encoder: ") + vpx_codec_error(&codec_);
            return false;
        }
        codecOpen_ = true;
        vpx_codec_control(&codec_, VP8E_SET_CPUUSED, kSpeed);
        vpx_codec_control(&codec_, VP9E_SET_ROW_MT, 1);
        // The value is a base-2 logarithm, so 1 means two columns. VP9 tiles are at least 256
        // pixels wide, which two columns reach from a width of 512.
        vpx_codec_control(&codec_, VP9E_SET_TILE_COLUMNS, source_.width >= 512 ? 1 : 0);
        // These two have to describe what BuildYuvPalette makes, or players would convert the
        // colours back with the wrong matrix or range.
        vpx_codec_control(&codec_, VP9E_SET_COLOR_SPACE, VPX_CS_BT_601);
        vpx_codec_control(&codec_, VP9E_SET_COLOR_RANGE, VPX_CR_STUDIO_RANGE);
        if (options_.lossless)
            vpx_codec_control(&codec_, VP9E_SET_LOSSLESS, 1u);
        else
            vpx_codec_control(&codec_, VP8E_SET_CQ_LEVEL, kQuality);
        // One image serves the whole export; Frame overwrites its planes and honours the strides
        // libvpx chose.
        image_ = vpx_img_alloc(nullptr, full444 ? VPX_IMG_FMT_I444 : VPX_IMG_FMT_I420, source_.width,
                               source_.height, 16);
        if (!image_) {
            *error = "no memory for a picture";
            return false;
        }
        return true;
    }

    bool StartSound(WebmWriter::Audio* audio, std::string* error) {
        int fault = 0;
        opus_ = opus_encoder_create(kOpusRate, int(source_.channels), OPUS_APPLICATION_AUDIO, &fault);
        if (!opus_) {
            *error = std::string("Opus encoder: ") + opus_strerror(fault);
            return false;
        }
        opus_encoder_ctl(opus_, OPUS_SET_BITRATE(source_.channels == 2 ? 128000 : 80000));
        opus_int32 lookAhead = 0;
        opus_encoder_ctl(opus_, OPUS_GET_LOOKAHEAD(&lookAhead));
        // The look-ahead is counted in 48 kHz samples. It goes into the header and the codec
        // delay, and Finish appends as much silence.
        preSkip_ = uint32_t(lookAhead);
        resampler_ = std::make_unique<Resampler>(source_.rate, kOpusRate, source_.channels);
        // The Opus identification header of the Ogg mapping, as WebM keeps it.
        std::vector<uint8_t>& head = audio->codecPrivate;
        head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, uint8_t(source_.channels)};
        head.push_back(uint8_t(preSkip_));
        head.push_back(uint8_t(preSkip_ >> 8));
        // Little-endian, like the pre-skip before it. This is the source's own rate, for
        // information; decoding runs at 48 kHz.
        for (int i = 0; i < 4; ++i) head.push_back(uint8_t(source_.rate >> (8 * i)));
        head.insert(head.end(), {0, 0, 0});  // no gain, mapping family 0
        audio->rate = kOpusRate;
        audio->channels = source_.channels;
        // 312 samples come to 6,500,000 ns.
        audio->codecDelayNanoseconds = uint64_t(preSkip_) * 1000000000ull / kOpusRate;
        audio->seekPreRollNanoseconds = kSeekPreRoll;
        return true;
    }

    // Encodes whole 20 ms packets and leaves the remainder in the resampler's output for the next
    // call. When finishing, the remainder is filled up with silence instead. With two channels a
    // packet takes 1920 floats: 5000 waiting give two packets and leave 1160, or three packets
    // after padding to 5760.
    bool EncodeSound(bool finishing, std::string* error) {
        std::vector<float>& out = resampler_->output();
        size_t frameSamples = size_t(kOpusFrame) * source_.channels;
        if (finishing && out.size() % frameSamples != 0) out.resize((out.size() / frameSamples + 1) * frameSamples, 0.0f);
        size_t at = 0;
        unsigned char packet[4000];
        for (; at + frameSamples <= out.size(); at += frameSamples) {
            opus_int32 bytes = opus_encode_float(opus_, out.data() + at, int(kOpusFrame), packet, sizeof packet);
            if (bytes < 0) {
                *error = std::string("Opus encoder: ") + opus_strerror(bytes);
                return false;
            }
            if (!writer_.AddAudio(soundPackets_++ * kOpusFrameNanoseconds, packet, size_t(bytes))) {
                *error = out_.WriteFault();
                return false;
            }
        }
        // Erased once after the loop, so the remaining samples move down once and not for each
        // packet.
        out.erase(out.begin(), out.begin() + at);
        return true;
    }

    // Has to run after each encode call, the flush included, as it empties the encoder's queue
    // into the writer. Packets of other kinds, such as statistics, are passed over.
    bool TakePackets(std::string* error) {
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec_, &iterator)) {
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
            bool key = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
            uint64_t at = FrameStartNanoseconds(uint64_t(packet->data.frame.pts), source_.frameTime);
            if (!writer_.AddVideo(at, static_cast<const uint8_t*>(packet->data.frame.buf), packet->data.frame.sz,
                                  key)) {
                *error = out_.WriteFault();
                return false;
            }
        }
        return true;
    }

    // Returns false in every case, so a caller can return its result directly.
    bool CodecFailed(std::string* error) {
        *error = std::string("VP9 encoder: ") + vpx_codec_error(&codec_);
        if (const char* detail = vpx_codec_error_detail(&codec_)) *error += std::string(" (") + detail + ")";
        return false;
    }

    // Held by reference: the options and the staged output must outlive the exporter.
    const ExportOptions& options_;
    StagedOutput& out_;
    WebmWriter writer_;
    ExportSource source_;
    vpx_codec_ctx_t codec_{};
    bool codecOpen_ = false;
    vpx_image_t* image_ = nullptr;
    uint8_t palette_[768] = {};
    YuvPalette yuv_{};
    uint64_t frames_ = 0;
    OpusEncoder* opus_ = nullptr;
    uint32_t preSkip_ = 0;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> converted_;
    uint64_t soundPackets_ = 0;
};

}  // namespace

std::unique_ptr<Exporter> MakeWebmExporter(const ExportOptions& options, StagedOutput& out) {
    return std::make_unique<WebmExporter>(options, out);
}
