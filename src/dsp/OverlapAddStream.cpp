// OverlapAddStream: whole blocks through the overlap-add engine, handed over as they are filtered.
#include "dsp/OverlapAddStream.h"

#include <algorithm>
#include <cstring>

namespace tavo {

OverlapAddStream::OverlapAddStream(TFFT4_class& fft, int channels, int lag)
    : fft_(fft),
      nch_(channels),
      len0_half_(fft.get_hop()),
      preload_(std::max(fft.get_nstep_default0() - 1, 0)),
      ratio_(fft.get_n_phase()),
      lag_(lag) {}

void OverlapAddStream::reserve(long long frames) {
  const auto need = static_cast<std::size_t>((held_ + frames) * nch_);
  if (in_.size() < need) in_.resize(need, 0.0);
}

double* OverlapAddStream::input(long long frames) {
  // Room for the pre-load and a block of flush beyond the frames, so that finish rarely grows it.
  reserve(frames + preload_ + len0_half_);
  return in_.data() + held_ * nch_;
}

long long OverlapAddStream::read_frames(int scale, bool first) const {
  // At least one block per read, even for blocks longer than a full read.
  const long long blocks = std::max(1LL, kReadSamples * std::max(scale, 1) / len0_half_ / nch_);
  return blocks * len0_half_ + (first ? preload_ : 0);
}

long long OverlapAddStream::max_finish() const {
  return taken_ == 0 ? 0 : std::max(0LL, ratio_ * taken_ + lag_ - made_);
}

long long OverlapAddStream::frames_taken() const { return len0_half_ * blocks_run_ - surplus_ / ratio_; }

long long OverlapAddStream::run(long long blocks, long long kept, const Take& take) {
  const long long block_frames = ratio_ * len0_half_;
  const long long drop = std::min(lag_ - dropped_, kept);
  // Block b's kept frames are [from, to), counted from the call's first kept frame.
  const TFFT4_class::BlockOut out = [&](int b, const double* frames) {
    const long long from = std::max(drop, b * block_frames) - drop;
    const long long to = std::min(kept, (b + 1) * block_frames) - drop;
    if (to > from) take(from, frames + (from + drop - b * block_frames) * nch_, to - from);
  };
  if (fft_.f_fft_overlap_add(in_.data(), nch_, started_ ? 1 : -1, static_cast<int>(blocks), out) < 0) return -1;
  started_ = true;
  blocks_run_ += blocks;
  made_ += kept;
  dropped_ += drop;
  return kept - drop;
}

long long OverlapAddStream::process(long long frames, double* /*out*/, const Take& take) {
  held_ += frames;
  taken_ += frames;
  const long long front = started_ ? 0 : preload_;
  if (held_ < front + len0_half_) return 0;
  const long long blocks = (held_ - front) / len0_half_;
  const long long count = run(blocks, blocks * ratio_ * len0_half_, take);
  if (count < 0) return -1;
  const long long used = front + blocks * len0_half_;
  held_ -= used;
  std::memmove(in_.data(), in_.data() + used * nch_, static_cast<std::size_t>(held_ * nch_) * sizeof(double));
  return count;
}

long long OverlapAddStream::finish(double* /*out*/, const Take& take) {
  // Nothing taken, nothing to flush.
  if (taken_ == 0) return 0;
  // Zeros after the last frame flush the filter's delay (the pre-load's worth, and mode 1's
  // lag): the stream ends with ratio output frames for every input frame.
  const long long block_frames = ratio_ * len0_half_;
  const long long need = ratio_ * taken_ + lag_ - made_;
  const long long blocks = (need + block_frames - 1) / block_frames;
  if (blocks <= 0) return 0;
  surplus_ = blocks * block_frames - need;
  const long long front = started_ ? 0 : preload_;
  const long long real = held_;
  held_ = 0;
  reserve(front + blocks * len0_half_);
  std::fill(in_.begin() + real * nch_, in_.begin() + (front + blocks * len0_half_) * nch_, 0.0);
  return run(blocks, need, take);
}

}  // namespace tavo
