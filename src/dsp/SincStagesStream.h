// SincStagesStream: the precision mode's linear-phase sinc converter going up in rate, in two
// stages: the FFT 2x processor's precise low-pass (the sharp band edge, by overlap-save blocks),
// then a short polyphase sum from twice the input rate to the output rate.
//
// Why two stages: one windowed-sinc kernel that is the low-pass and the interpolator at once
// needs its sharp transition (20 kHz to 22.05 kHz at 44.1 kHz) in every sum: 180 frames a sum
// at 125 dB and 248 at 170 dB. After the 2x stage the signal at twice the rate is empty from the
// input's Nyquist frequency (0.5 x in) up to its first image (1.5 x in), so the polyphase kernel
// only has to keep the pass band and stop that image: its transition is 46 kHz wide at 44.1 kHz,
// and its sums take 16 frames (125 dB) or 24 (170 dB) of the doubled stream, against three
// transforms of 4096 points per 3848 input frames for the 2x stage. On one core 44.1 -> 48 kHz
// then takes some 0.83 of the time of the one kernel, 44.1 -> 96 kHz 0.61 (the 2x stage is most
// of what is left).
//
// Going down the stages would need the sharp low-pass at the input rate (or a 2x decimator
// after a short sum to twice the output rate): FFT blocks again, which the 2x processor cannot
// give (it only doubles), so going down stays one kernel.
//
// Error budget (amplitudes relative to full scale; the single kernel's design is the reference):
// - the 2x stage: pass band to 0.4535 x in flat within 6e-9, stop band from 0.5 x in at least
//   165 dB down (its Kaiser design for 170 dB);
// - the polyphase stage: pass band to 0.4535 x in flat within 10^(-A / 20), the stop band from
//   1.5 x in (where the 2x stage's images start) A dB down, A the precision mode's depth for the
//   output (125 dB for 16 bits, 170 dB for deeper samples); between 0.5 x in and 1.5 x in its
//   input holds only what the 2x stage left of the stop band (165 dB down);
// - together: pass band within 5.7e-7 (125 dB) or 1e-8 (170 dB: -160 dB, under float rounding
//   at -154 dB and 24-bit steps at -146 dB), everything above 0.5 x in at least 125 dB down
//   (16 bits) or 165 dB down (deeper). The transition band (0.4535 to 0.5 x in) is the 2x
//   stage's, shaped a little otherwise than the single kernel's.
// - the rounding of the transforms and the sums, about 1e-15 of full scale.
//
// Alignment and edges: the stream is zero outside the input, as the single kernel has it. The
// 2x stage rings before the input's first frame and after its last, so that both ends reach
// the sums: the 2x stage takes lead_frames() of silence before the input (a whole number of the
// ratio's periods, the instants then falling on the same phases) and as many after it; the
// instants of the lead are dropped, and the output ends at round(n x out / in) frames for n in,
// as the single stage's does.
#pragma once

#include <memory>
#include <vector>

#include "dsp/Fft2xStream.h"
#include "dsp/FrameStream.h"
#include "dsp/SincResampler.h"
#include "dsp/TFFT2_class.h"

namespace tavo {

/// Input and output: frames of the converter's channels (1 or 2), the output handed over in the
/// runs the sum stage's threads make it in. Owns both stages. `sinc`
/// converts from 2 x in_rate to out_rate (its band set for what the 2x stage leaves); `fft` is
/// a precise TFFT2_class.
class SincStagesStream : public FrameStream {
 public:
  SincStagesStream(std::unique_ptr<TFFT2_class> fft, std::unique_ptr<SincResampler> sinc, long long in_rate,
                   long long out_rate);

  SincResampler& resampler() { return *sinc_; }

  int in_channels() const override { return nch_; }
  int out_channels() const override { return nch_; }
  bool hands_over() const override { return true; }
  double* input(long long frames) override;
  long long max_output(long long frames) const override;
  long long max_finish() const override;
  long long latency() const override;
  long long read_frames(int scale, bool first) const override { return doubler_.read_frames(scale, first); }
  long long frames_taken() const override { return taken_; }
  long long process(long long frames, double* out, const Take& take) override;
  long long finish(double* out, const Take& take) override;
  void set_pool(WorkerPool* pool) override;

  /// Frames of silence the 2x stage takes before the input and after it.
  long long lead_frames() const { return lead_; }

 private:
  /// `frames` frames at the 2x stage's input through both stages, the output into `out`
  /// (instants of the lead dropped, none past `cap`, the output frames wanted so far); -1 when a
  /// stage refused. With `take` the kept frames are handed over as the sums make them, at
  /// `base` on among the stream call's output; else they are moved to the front of `out`.
  long long run(long long frames, double* out, long long cap, const Take* take, long long base);
  /// The sum stage's part of run: `doubled` frames of the 2x stage at `mid`.
  long long sum(const double* mid, long long doubled, double* out, long long cap, const Take* take, long long base);
  /// The frames the sum stage wrote at `out`, `count` of them: those of the lead dropped, none
  /// past `cap` (moved to the front of `out` unless `handed`). Returns the frames kept.
  long long keep(double* out, long long count, long long cap, bool handed);
  /// Round(n out / in), halves up.
  long long wanted(long long n) const;

  std::unique_ptr<TFFT2_class> fft_;
  Fft2xStream doubler_;
  std::unique_ptr<SincResampler> sinc_;
  long long in_rate_, out_rate_;
  int nch_;
  long long lead_ = 0;       ///< input frames of silence before the input and after it
  long long lead_out_ = 0;   ///< output instants of the lead: lead_ x out / in, whole
  std::vector<double> in_;   ///< the caller's mono input frames (stereo ones go to the 2x stage)
  std::vector<double> mid_;  ///< the 2x stage's output of one call
  std::vector<double> fin_;  ///< the output of the finish, before its cut
  WorkerPool* pool_ = nullptr;  ///< shares the doubling of a long mono call; not owned
  bool led_ = false;         ///< the lead went in
  bool done_ = false;        ///< finished
  long long taken_ = 0;      ///< input frames taken
  long long made_ = 0;       ///< frames the sum stage gave out, the lead's among them
  long long given_ = 0;      ///< output frames given out
};

}  // namespace tavo
