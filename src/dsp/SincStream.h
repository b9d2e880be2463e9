// SincStream: the sinc converter as a FrameStream (it already has the stream's shape; this adds
// its input buffer and its read size).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/FrameStream.h"
#include "dsp/SincResampler.h"

namespace tavo {

/// Input and output: frames of the converter's channels, handed over in the runs the
/// converter's threads make them in. Owns the converter.
class SincStream : public FrameStream {
 public:
  explicit SincStream(std::unique_ptr<SincResampler> sinc, long long in_rate, long long out_rate)
      : sinc_(std::move(sinc)), in_rate_(in_rate), out_rate_(out_rate) {}

  SincResampler& resampler() { return *sinc_; }

  int in_channels() const override { return sinc_->channels(); }
  int out_channels() const override { return sinc_->channels(); }
  bool hands_over() const override { return true; }
  double* input(long long frames) override {
    const auto need = static_cast<std::size_t>(frames * sinc_->channels());
    if (in_.size() < need) in_.resize(need);
    return in_.data();
  }
  long long max_output(long long frames) const override { return sinc_->max_output(frames); }
  long long max_finish() const override { return sinc_->max_finish(); }
  long long latency() const override {
    return sinc_->half_width() - sinc_->window_shift() + sinc_->half_taps();
  }
  /// A read that makes more than four output frames per input frame has enough instants for
  /// every thread already: only reads of smaller ratios grow with the threads. No read makes more
  /// output than one call of the converter may (a large ratio reads fewer frames).
  long long read_frames(int scale, bool /*first*/) const override {
    const bool grows =
        std::trunc(static_cast<double>(out_rate_) * kReadSamples / static_cast<double>(in_rate_)) <= 4.0 * kReadSamples;
    return std::min(kReadSamples * (grows ? scale : 1) / file_channels_, sinc_->max_call_frames());
  }
  long long frames_taken() const override { return sinc_->stream_frames(); }
  // The frames are in `out` either way: a caller that gives no `take` (an empty one) reads them
  // there, as from a stream that does not hand over.
  long long process(long long frames, double* out, const Take& take) override {
    const SincResampler::Made made = [&](long long at, long long count) { take(at, out + at * sinc_->channels(), count); };
    return sinc_->process(in_.data(), frames, out, take ? &made : nullptr);
  }
  long long finish(double* out, const Take& take) override {
    const SincResampler::Made made = [&](long long at, long long count) { take(at, out + at * sinc_->channels(), count); };
    return sinc_->finish(out, take ? &made : nullptr);
  }
  bool finishing() const override { return sinc_->finish_due(); }
  void set_pool(WorkerPool* pool) override { sinc_->set_pool(pool); }

  /// Channels of the file's frames: a read is sized by the samples it brings, before a mix to
  /// one channel.
  void set_file_channels(int channels) { file_channels_ = channels; }

 private:
  std::unique_ptr<SincResampler> sinc_;
  long long in_rate_, out_rate_;
  int file_channels_ = 1;
  std::vector<double> in_;
};

}  // namespace tavo
