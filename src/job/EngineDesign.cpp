// EngineDesign: the engines' designs for a run's settings, and streams made from a StreamRequest.
#include "job/EngineDesign.h"

#include <cmath>
#include <numeric>
#include <stdexcept>

#include "dsp/CopyStream.h"
#include "dsp/Fft2xStream.h"
#include "dsp/OverlapAddStream.h"
#include "dsp/Pi.h"
#include "dsp/SincStagesStream.h"
#include "dsp/SincStream.h"
#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"

namespace tavo {

namespace {

// The precision mode's pass band as a fraction of the lower rate: 20 kHz at 44.1 kHz.
constexpr double kPrecisePass = 20000.0 / 44100.0;
// Stop band of the precision mode's 4x low-pass, dB, for every output depth: its pass band then
// stays within 2e-9 (-174 dB) up to the band's edge and its images below -170 dBc, under the
// rounding of float output (about -154 dB) as well as of 24-bit samples (-146 dB).
constexpr float kPreciseOlaAttenDb = 175.0F;

}  // namespace

OlaFilter ola_filter(const RunSettings& s, int mode, float atten_db) {
  if (mode == 1 || mode == 2)
    return {static_cast<float>(s.fir_cutoff), static_cast<float>(s.fir_atten_db), static_cast<float>(s.fir_width)};
  if (s.precise && mode == 3) {
    // The input's band kept to 20 kHz at 44.1 kHz (0.4535 of the rate), stopped at its
    // Nyquist frequency: one low-pass at the output rate, which rejects the images too.
    return {static_cast<float>(0.5 * (kPrecisePass + 0.5)), kPreciseOlaAttenDb, static_cast<float>(0.5 - kPrecisePass)};
  }
  return {static_cast<float>(0.5 * s.pass_ratio), atten_db, static_cast<float>(0.5 * (1.0 - s.pass_ratio))};
}

// Written as +-sin(q pi) / (q pi -+ i pi): the numerator only changes sign with i.
std::vector<double> fractional_sinc(int n, int num) {
  std::vector<double> tab(2 * static_cast<std::size_t>(n) + 2, 0.0);
  const double q_pi = num * kPi / 4.0;
  const double s = num == 2 ? 1.0 : std::sin(kPi / 4.0);
  for (int i = 0; i < n; ++i) {
    const double g = i * kPi;
    const double sv = (i % 2 == 0) ? s : -s;
    tab[static_cast<std::size_t>(i)] = sv / (q_pi - g);
    tab[static_cast<std::size_t>(n + i)] = sv / (g + q_pi);
  }
  return tab;
}

std::vector<double> sine_table(int size) {
  // One half period, sin(0) .. sin(pi), plus a spare entry.
  std::vector<double> tab(static_cast<std::size_t>(size) + 2, 0.0);
  const double step = kPi / size;
  for (int i = 0; i <= size; ++i) tab[static_cast<std::size_t>(i)] = std::sin(i * step);
  return tab;
}

SincResampler::Setup sinc_setup(const RunSettings& s, long long in_rate, long long out_rate, int channels,
                                int out_bytes, float atten_db, const SincTables& tables) {
  const bool use_lpf = !s.lpf_off;
  SincResampler::Setup setup;
  setup.in_rate = in_rate;
  setup.out_rate = out_rate;
  setup.channels = channels;
  setup.lowpass = !use_lpf              ? SincResampler::LowPass::None
                  : !s.min_phase        ? SincResampler::LowPass::Linear
                  : !s.min_phase_table  ? SincResampler::LowPass::MinPhaseFft
                  : out_bytes == 3      ? SincResampler::LowPass::MinPhaseTable110
                                        : SincResampler::LowPass::MinPhaseTable100;
  setup.atten_db = atten_db;
  setup.trans_width = static_cast<float>(1.0 - s.pass_ratio);
  setup.cutoff_scale = out_rate < in_rate ? static_cast<float>(static_cast<double>(out_rate) / in_rate) : 1.0F;
  const bool skip_sum = s.skip_sinc_same_rate && out_rate == in_rate;
  setup.half_width = skip_sum ? 1 : s.sinc_range;
  if (tables.ratio == 2 || tables.ratio == 4) {
    setup.table_ratio = tables.ratio;
    setup.table_n = s.sinc_range;
    for (int k = 0; k < 3; ++k) setup.frac_tables[k] = tables.fractional[k];
  }
  if (!tables.sines.empty()) {
    setup.sin_table = tables.sines;
    setup.sin_table_size = s.sin_table_size;
  }
  if (s.precise) {
    // One windowed-sinc kernel is the low-pass and the interpolator; its stop band is deep enough
    // for the output's steps: 125 dB for 16 bits; 170 dB for the deeper ones, whose pass-band
    // ripple (the stop band's depth, as a level error) then lies under 24-bit and float rounding
    // at the top of the band (150 dB left 24-bit tones at 19-20 kHz 2-4 dB above it).
    // The minimum-phase setting makes that kernel minimum phase, designed for this conversion
    // (the stored tables hold the classic 44.1 kHz filters, not this kernel): the response to an
    // input frame starts at its own instant, so nothing plays early and the start is kept.
    setup.precise = true;
    setup.lowpass = use_lpf ? SincResampler::LowPass::Linear : SincResampler::LowPass::None;
    setup.precise_atten_db = out_bytes == 2 ? 125.0 : 170.0;
    setup.precise_min_phase = use_lpf && s.min_phase;
  }
  setup.worker = 1;
  return setup;
}

namespace {

// The ratio's period at twice the input rate, at most, for the stages: the silence they lead
// with is half of it or all of it (SincStagesStream).
constexpr long long kStagesMaxPeriod = 1LL << 16;
// The largest step up in stages: the end of the stream, held back by the 2x stage's blocks, comes
// out of the finish at once (some 8192 frames of twice the rate, then the step's share of them).
constexpr long long kStagesMaxUp = 8;

}  // namespace

bool sinc_in_stages(const SincResampler::Setup& one) {
  // Going up, the single kernel's sharp band edge is in every sum (180 frames at 125 dB, 248 at
  // 170 dB); after the 2x stage's low-pass the sums need 16 or 24 frames of the doubled stream. The minimum-phase kernel, interpolation without a low-pass and going down stay one
  // stage.
  if (!one.precise || one.precise_min_phase || one.lowpass != SincResampler::LowPass::Linear ||
      one.precise_stop_hz > 0.0)
    return false;
  if (one.in_rate >= one.out_rate || one.out_rate > kStagesMaxUp * one.in_rate ||
      one.in_rate > SincResampler::kMaxRate / 2)
    return false;
  const long long twice = 2 * one.in_rate;
  return twice / std::gcd(twice, one.out_rate) <= kStagesMaxPeriod;
}

SincResampler::Setup sinc_second_stage(const SincResampler::Setup& one) {
  SincResampler::Setup two = one;
  two.in_rate = 2 * one.in_rate;
  // The 2x stage keeps the input's band (to 0.4535 of its rate) and stops it from its Nyquist
  // frequency; at twice the rate its first image starts at 1.5 x the input rate.
  two.precise_pass_hz = static_cast<double>(one.in_rate) * kPrecisePass;
  two.precise_stop_hz = 1.5 * static_cast<double>(one.in_rate);
  return two;
}

std::unique_ptr<FrameStream> make_sinc_stream(const SincResampler::Setup& one, int file_channels, const RunLog& log,
                                              long long* lowpass_taps) {
  if (lowpass_taps) *lowpass_taps = 0;
  if (sinc_in_stages(one)) {
    if (log)
      log(one.worker == 2 ? 2 : 1, "precise sinc: FFT 2x stage to " + std::to_string(2 * one.in_rate) +
                                       " Hz (pass " + std::to_string(std::lround(one.in_rate * 0.4535)) + " Hz, stop " +
                                       std::to_string(one.in_rate / 2) + " Hz), then the sum to " +
                                       std::to_string(one.out_rate) + " Hz");
    auto fft = std::make_unique<TFFT2_class>(kFft2Log2Len, true);
    auto sinc = std::make_unique<SincResampler>(sinc_second_stage(one), log);
    return std::make_unique<SincStagesStream>(std::move(fft), std::move(sinc), one.in_rate, one.out_rate);
  }
  auto stream = std::make_unique<SincStream>(std::make_unique<SincResampler>(one, log), one.in_rate, one.out_rate);
  stream->set_file_channels(file_channels);
  if (lowpass_taps) *lowpass_taps = static_cast<long long>(stream->resampler().lowpass_taps().size());
  return stream;
}

RunSettings request_settings(const StreamRequest& req) {
  RunSettings s;
  // The command line's defaults (the input's depth kept, every form read, precise, mono kept
  // mono) and float output.
  s.keep_depth = true;
  s.more_formats = true;
  s.keep_channels = true;
  s.out_float = req.out_bytes == 4;
  s.out_24 = req.out_bytes == 3;
  s.out_double = req.out_bytes == 8;
  // The deeper output's stronger stop band, as ticking its box sets it.
  s.atten_db = req.out_bytes > 2 ? 110.0 : 100.0;
  s.precise = req.precise;
  s.min_phase = req.min_phase;
  s.target_rate = static_cast<std::int32_t>(req.out_rate);
  // The rate given is the rate that comes out.
  s.fft2x_only_for_twice = true;
  switch (req.engine) {
    case StreamRequest::Use::ByRate: break;
    case StreamRequest::Use::Fft2x: s.fft2x = true; break;
    case StreamRequest::Use::OverlapAdd: s.fft2x = false; break;
    case StreamRequest::Use::Sinc:
      s.fft2x = false;
      s.ola_kaiser = s.ola_zero_insert_fir = s.ola_zero_insert_fixed = s.ola_same_rate = false;
      break;
  }
  return s;
}

EngineChoice request_engine(const StreamRequest& req) { return choose_engine(request_settings(req), req.in_rate); }

std::string request_refusal(const StreamRequest& req, RequestFault* what) {
  auto fault = [what](RequestFault f, std::string why) {
    if (what) *what = f;
    return why;
  };
  if (what) *what = RequestFault::None;
  const std::string rates = std::to_string(req.in_rate) + " Hz to " + std::to_string(req.out_rate) + " Hz";
  if (req.in_rate < 1 || req.out_rate < 1 || req.in_rate > SincResampler::kMaxRate ||
      req.out_rate > SincResampler::kMaxRate)
    return fault(RequestFault::Rate, "the rates must be 1 to " + std::to_string(SincResampler::kMaxRate) + " Hz, not " + rates);
  if (req.channels < 1 || req.channels > kStreamMaxChannels)
    return fault(RequestFault::Channels, std::to_string(req.channels) + " channels; the engines take 1 to " +
                                          std::to_string(kStreamMaxChannels));
  const EngineChoice c = request_engine(req);
  if (req.engine == StreamRequest::Use::Fft2x && c.engine != Engine::Fft2x)
    return fault(RequestFault::Engine, "the FFT 2x engine makes twice the input rate (" + std::to_string(2 * req.in_rate) +
                                        " Hz from " + std::to_string(req.in_rate) + " Hz), not " +
                                        std::to_string(req.out_rate) + " Hz");
  if (req.engine == StreamRequest::Use::OverlapAdd && c.engine != Engine::OverlapAdd)
    return fault(RequestFault::Engine, "the overlap-add engine makes four times the input rate (" +
                                        std::to_string(4 * req.in_rate) + " Hz from " + std::to_string(req.in_rate) +
                                        " Hz), not " + std::to_string(req.out_rate) + " Hz");
  if (c.engine == Engine::Sinc && !c.copy) {
    if (std::string why = SincResampler::rates_refusal(req.in_rate, req.out_rate); !why.empty())
      return fault(RequestFault::Unsupported, why);
  }
  return {};
}

ChannelGroupStream::Group make_stream(const StreamRequest& req) {
  if (std::string why = request_refusal(req, nullptr); !why.empty()) throw std::invalid_argument(why);
  const RunSettings s = request_settings(req);
  const EngineChoice c = choose_engine(s, req.in_rate);
  const int nch = req.channels;
  const float atten_db = s.atten_for(8 * req.out_bytes);
  // More than two channels: a stream per pair of them (and one for an odd last channel), each
  // on an engine of the same design, as the job groups them.
  const bool grouped = nch > 2 && !(c.engine == Engine::Sinc && c.copy);
  auto in_groups = [&](const ChannelGroupStream::MakeGroup& make) {
    return ChannelGroupStream::Group{nullptr, std::make_unique<ChannelGroupStream>(nch, false, make)};
  };

  if (c.engine == Engine::Fft2x) {
    // A mono stream goes as two equal channels, and comes out as one.
    auto one = [&](int /*first*/, int count) {
      auto fft = std::make_shared<TFFT2_class>(kFft2Log2Len, s.precise);
      auto stream = std::make_unique<Fft2xStream>(*fft, count == 1);
      return ChannelGroupStream::Group{std::move(fft), std::move(stream)};
    };
    return grouped ? in_groups(one) : one(0, nch);
  }

  if (c.engine == Engine::OverlapAdd) {
    const OlaFilter f = ola_filter(s, c.ola_mode, atten_db);
    auto one = [&](int /*first*/, int count) {
      auto fft = std::make_shared<TFFT4_class>(s.sinc_range, f.cutoff, f.atten, f.width, c.ola_mode, 1, RunLog{},
                                               s.precise);
      if (!fft->is_ready())
        throw std::invalid_argument("the overlap-add filter (mode " + std::to_string(c.ola_mode) +
                                    ") cannot be designed");
      const int preload = fft->get_nstep_default0() - 1;
      if (fft->get_len0_half() < 2 || fft->get_len0_half() < 2 * preload)
        throw std::invalid_argument("the overlap-add filter's blocks are too short for its low-pass");
      const int lag = c.ola_mode == 1 ? fft->get_com_order2() : 0;
      auto stream = std::make_unique<OverlapAddStream>(*fft, count, lag);
      return ChannelGroupStream::Group{std::move(fft), std::move(stream)};
    };
    return grouped ? in_groups(one) : one(0, nch);
  }

  if (c.copy) return {nullptr, std::make_unique<CopyStream>(nch, nch)};

  // The sinc converter; the fixed-ratio tables where the sum takes them, kept with the stream.
  auto tabs = std::make_shared<std::vector<double>[]>(3);
  SincTables tables;
  if (c.ratio > 0) {
    tables.ratio = c.ratio;
    for (int k = 0; k < 3; ++k) {
      tabs[k] = fractional_sinc(s.sinc_range, k + 1);
      tables.fractional[k] = tabs[k];
    }
  }
  const SincResampler::Setup setup = sinc_setup(s, req.in_rate, req.out_rate, nch, req.out_bytes, atten_db, tables);
  auto one = [&](int /*first*/, int count) {
    SincResampler::Setup own = setup;
    own.channels = count;
    return ChannelGroupStream::Group{tabs, make_sinc_stream(own, count)};
  };
  if (!grouped) {
    SincResampler::Setup own = setup;
    own.channels = nch;
    return ChannelGroupStream::Group{tabs, make_sinc_stream(own, nch)};
  }
  ChannelGroupStream::Group all = in_groups(one);
  all.engine = tabs;
  return all;
}

long long request_output_frames(const StreamRequest& req, long long n) {
  const EngineChoice c = request_engine(req);
  if (c.engine == Engine::Fft2x) return 2 * n;
  if (c.engine == Engine::OverlapAdd) return c.ola_ratio() * n;
  if (c.copy) return n;
  // round(n x out / in), halves up: whole input periods, and the rest (rem x out x 2 < 2^63).
  const long long in = req.in_rate, out = req.out_rate;
  return n / in * out + (n % in * out * 2 + in) / (2 * in);
}

}  // namespace tavo
