// EngineDesign: what each engine is built with for a run's settings, and a configured stream made
// from a small description of a conversion (rates, channels, engine, arithmetic) with no file or
// window. The conversion job designs its engines with the same functions; the library makes its
// streams with make_stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dsp/ChannelGroupStream.h"
#include "dsp/FrameStream.h"
#include "dsp/RunLog.h"
#include "dsp/SincResampler.h"
#include "job/RunSettings.h"

namespace tavo {

/// The FFT 2x processor's blocks: 2^12 = 4096 frames.
constexpr int kFft2Log2Len = 12;

/// The overlap-add low-pass of one mode, in the single floats the filter takes.
struct OlaFilter {
  float cutoff;  ///< fraction of the output rate
  float atten;   ///< stop-band attenuation, dB
  float width;   ///< transition width, fraction of the output rate
};
/// The low-pass of overlap-add mode `mode` for the settings `s`, the stop band `atten_db` (the
/// settings' attenuation for the input's depth, RunSettings::atten_for) where the mode takes it.
OlaFilter ola_filter(const RunSettings& s, int mode, float atten_db);

/// sinc(q - i) at [i] and sinc(q + i) at [n + i], i < n, for q = num / 4 (num 1, 2 or 3): the
/// fixed-ratio sum's weights, 2 n + 2 values.
std::vector<double> fractional_sinc(int n, int num);
/// sin(i pi / size) at [i], i = 0 .. size, and a spare entry.
std::vector<double> sine_table(int size);

/// The tables a sinc converter's sum reads, made by the caller (empty spans: none).
struct SincTables {
  int ratio = 0;                         ///< 2 or 4 with the fixed-ratio tables
  std::span<const double> fractional[3]; ///< fractional_sinc(sinc_range, 1 .. 3)
  std::span<const double> sines;         ///< sine_table(sin_table_size)
};
/// The sinc converter's set-up for `channels` channels from in_rate to out_rate for the settings
/// `s`, an output of `out_bytes` bytes per sample (the precision mode's stop band follows the
/// output's depth) and the stop band `atten_db` (RunSettings::atten_for).
SincResampler::Setup sinc_setup(const RunSettings& s, long long in_rate, long long out_rate, int channels,
                                int out_bytes, float atten_db, const SincTables& tables);

/// Whether the converter of the set-up `one` (as sinc_setup made it) runs in two stages: the
/// precision mode's linear-phase low-pass going up in rate, by a ratio whose period is short
/// enough (SincStagesStream: the FFT 2x stage's sharp low-pass, then a short sum).
bool sinc_in_stages(const SincResampler::Setup& one);
/// The sum stage after the FFT 2x stage of such a converter: from twice the input rate to the
/// output rate, its kernel keeping the pass band and stopping the 2x stage's first image.
SincResampler::Setup sinc_second_stage(const SincResampler::Setup& one);
/// The converter's stream for `one` (1 or 2 channels), in one stage or in two as
/// sinc_in_stages chooses; reads sized for frames of `file_channels` channels; the design's
/// lines to `log`. `lowpass_taps`, when given, is set to the classic low-pass's taps (0 without
/// one). Throws as SincResampler's constructor does.
std::unique_ptr<FrameStream> make_sinc_stream(const SincResampler::Setup& one, int file_channels,
                                              const RunLog& log = {}, long long* lowpass_taps = nullptr);

/// A conversion as a caller outside the job describes it.
struct StreamRequest {
  long long in_rate = 0;   ///< Hz
  long long out_rate = 0;  ///< Hz
  int channels = 0;        ///< 1 .. kStreamMaxChannels
  /// The engine: by the rate as the command line's --rate chooses it (twice the rate: FFT 2x;
  /// four times: overlap-add; any other: sinc, a copy at equal rates in the precision mode), or
  /// forced as its --engine forces it (a ratio the engine cannot make is refused).
  enum class Use { ByRate, Fft2x, OverlapAdd, Sinc } engine = Use::ByRate;
  bool precise = true;     ///< the precision mode; false: the classic arithmetic
  bool min_phase = false;  ///< the sinc converter's low-pass made minimum phase
  /// Bytes per output sample the designs are made for: 4 (float; the precision mode's deep
  /// sinc kernel, the classic 110 dB stop band), as tavo-convert --bits 32f designs them.
  int out_bytes = 4;
};

constexpr int kStreamMaxChannels = 32;

/// The settings a request stands for: the command line's defaults, the rate given, the engine
/// forced as --engine forces it, float output.
RunSettings request_settings(const StreamRequest& req);

/// Why the request cannot be made, empty when it can; `what` is set to the kind of the refusal.
enum class RequestFault { None, Rate, Channels, Engine, Unsupported };
std::string request_refusal(const StreamRequest& req, RequestFault* what);

/// A configured stream of req.channels interleaved channels in and out, aligned, with its
/// engines (kept alive with it). Throws std::invalid_argument (why) for a request that
/// request_refusal refuses or an engine that cannot be designed; std::bad_alloc.
ChannelGroupStream::Group make_stream(const StreamRequest& req);

/// The engine the request runs, as the job chooses it.
EngineChoice request_engine(const StreamRequest& req);

/// Output frames of a stream of n input frames after finish: 2n, 4n (n in mode 4), or
/// round(n x out / in), halves up.
long long request_output_frames(const StreamRequest& req, long long n);

}  // namespace tavo
