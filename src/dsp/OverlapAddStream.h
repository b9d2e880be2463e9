// OverlapAddStream: the FFT overlap-add engine as a FrameStream. It gathers the input into whole
// blocks (the stream's first call also reads the engine's pre-load), hands each block's output
// over from the filtering thread's own buffer, drops mode 1's lag at the start and flushes the
// engine's delay with silence at the end.
#pragma once

#include <vector>

#include "dsp/FrameStream.h"
#include "dsp/TFFT4_class.h"

namespace tavo {

/// Input and output: frames of `channels` (1 or 2) doubles. Output frame ratio x m is input frame
/// m (ratio 4, or 1 in mode 4); the stream ends with exactly ratio output frames per input frame.
/// The engine is the caller's, ready, and must outlive the stream.
class OverlapAddStream : public FrameStream {
 public:
  /// `lag`: output frames the engine's output lags by (mode 1: its design's half order), dropped
  /// at the start and made up by flushing at the end.
  OverlapAddStream(TFFT4_class& fft, int channels, int lag);

  int in_channels() const override { return nch_; }
  int out_channels() const override { return nch_; }
  bool hands_over() const override { return true; }
  double* input(long long frames) override;
  long long max_output(long long frames) const override { return ratio_ * (held_ + frames); }
  long long max_finish() const override;
  long long latency() const override { return held_ + preload_; }
  long long read_frames(int scale, bool first) const override;
  /// The frames the blocks took, the last block's padding left out.
  long long frames_taken() const override;
  long long process(long long frames, double* out, const Take& take) override;
  long long finish(double* out, const Take& take) override;
  void set_pool(WorkerPool* pool) override { fft_.set_pool(pool); }

 private:
  /// `blocks` blocks on the held frames, of whose output the first `kept` frames (the lag not
  /// yet dropped left out) go to take. Returns the frames handed over, or -1.
  long long run(long long blocks, long long kept, const Take& take);
  void reserve(long long frames);

  TFFT4_class& fft_;
  int nch_;
  long long len0_half_;  ///< new input frames per block (the engine's hop)
  long long preload_;    ///< frames the first block reads in front (the centre tap's)
  long long ratio_;      ///< output frames per input frame
  long long lag_;
  std::vector<double> in_;  ///< frames taken and not yet filtered, then room
  long long held_ = 0;      ///< frames at the front of in_
  bool started_ = false;    ///< the first call (with the pre-load) was made
  long long taken_ = 0;     ///< input frames taken
  long long made_ = 0;      ///< output frames the blocks gave, the dropped lag included
  long long dropped_ = 0;   ///< of the lag
  long long blocks_run_ = 0;
  long long surplus_ = 0;  ///< output frames of the last block beyond the end
};

}  // namespace tavo
