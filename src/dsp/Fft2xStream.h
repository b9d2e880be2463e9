// Fft2xStream: the FFT 2x block processor as a FrameStream. It gathers the input into whole
// blocks, opens the processor's stream with its first call and closes it with the last, padding
// the final block with silence and keeping exactly twice the input's frames.
#pragma once

#include <vector>

#include "dsp/FrameStream.h"
#include "dsp/TFFT2_class.h"

namespace tavo {

/// Input: frames of two channels (a mono input travels as two equal channels). Output: two
/// channels handed over hop by hop as the processor finishes them, or, with `mono_out`, the two
/// averaged into one, written to `out`. Blocks are N input frames; a read is five of them.
/// The processor is the caller's and must outlive the stream, which carries one stream through it.
class Fft2xStream : public FrameStream {
 public:
  Fft2xStream(TFFT2_class& fft, bool mono_out);

  int in_channels() const override { return 2; }
  int out_channels() const override { return mono_out_ ? 1 : 2; }
  bool hands_over() const override { return !mono_out_; }
  double* input(long long frames) override;
  long long max_output(long long frames) const override;
  long long max_finish() const override;
  long long latency() const override { return held_ + (fft_.is_precise() ? n_ : n_ / 2); }
  long long read_frames(int scale, bool first) const override;
  long long frames_taken() const override { return taken_; }
  long long process(long long frames, double* out, const Take& take) override;
  long long finish(double* out, const Take& take) override;
  void set_pool(WorkerPool* pool) override { fft_.set_pool(pool); }

  /// Blocks of input frames in one read on one thread.
  static constexpr int kReadBlocks = 5;

 private:
  /// One processor call on `len` held frames from `from` (a multiple of N), keeping the first
  /// `count` frames of its output at out + `at` frames (stereo): handed to take, or left there.
  bool call(long long from, int len, int mode, long long count, double* out, long long at, const Take& take);
  /// A precise call on the first `whole` held frames: the frames its blocks finished, at most
  /// those still due; -1 when refused.
  long long precise_process(long long whole, double* out, const Take& take);
  /// A mono output: the first `frames` stereo frames of `out` averaged into mono frames.
  static void mix_down(double* out, long long frames);
  /// Room for `frames` frames at the front of the held ones.
  void reserve(long long frames);

  TFFT2_class& fft_;
  bool mono_out_;
  int n_;                   ///< N, input frames per block
  std::vector<double> in_;  ///< frames taken and not yet processed (fewer than N), then room
  std::vector<double> wide_;  ///< precise, mono: a call's two channels, before they are averaged
  long long held_ = 0;      ///< frames at the front of in_
  bool open_ = false;       ///< the first call was made and the last is still due
  long long taken_ = 0;     ///< input frames taken
  long long given_ = 0;     ///< precise: output frames given out in the stream
};

}  // namespace tavo
