// CopyStream: the frames as they come, for a conversion whose ideal result is its input (equal
// rates in the precision mode: the input is band-limited already, so any filter could only take
// something away).
#pragma once

#include <algorithm>
#include <vector>

#include "dsp/FrameStream.h"

namespace tavo {

/// Input and output: frames of `channels` channels, the same frames.
class CopyStream : public FrameStream {
 public:
  /// `file_channels`: channels of the file's frames, which size a read (before a mix to one).
  CopyStream(int channels, int file_channels) : channels_(channels), file_channels_(std::max(1, file_channels)) {}

  int in_channels() const override { return channels_; }
  int out_channels() const override { return channels_; }
  bool hands_over() const override { return false; }
  double* input(long long frames) override {
    const auto need = static_cast<std::size_t>(frames * channels_);
    if (in_.size() < need) in_.resize(need);
    return in_.data();
  }
  long long max_output(long long frames) const override { return frames; }
  long long max_finish() const override { return 0; }
  long long latency() const override { return 0; }
  long long read_frames(int scale, bool /*first*/) const override { return kReadSamples * scale / file_channels_; }
  long long frames_taken() const override { return taken_; }
  long long process(long long frames, double* out, const Take& /*take*/) override {
    std::copy_n(in_.data(), frames * channels_, out);
    taken_ += frames;
    return frames;
  }
  long long finish(double* /*out*/, const Take& /*take*/) override { return 0; }
  void set_pool(WorkerPool* /*pool*/) override {}

 private:
  int channels_;
  int file_channels_;
  long long taken_ = 0;
  std::vector<double> in_;
};

}  // namespace tavo
