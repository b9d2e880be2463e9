// Fft2xStream: whole blocks through the FFT 2x processor, the stream opened and closed on time.
#include "dsp/Fft2xStream.h"

#include <algorithm>
#include <cstring>

namespace tavo {

Fft2xStream::Fft2xStream(TFFT2_class& fft, bool mono_out) : fft_(fft), mono_out_(mono_out), n_(fft.get_len()) {}

void Fft2xStream::reserve(long long frames) {
  // Room for a padded block beyond the frames, and a silent one after it (see finish).
  const auto need = static_cast<std::size_t>(2 * (held_ + frames + 2 * n_));
  if (in_.size() < need) in_.resize(need);
}

double* Fft2xStream::input(long long frames) {
  reserve(frames);
  return in_.data() + 2 * held_;
}

// The processor writes two channels whatever comes out: a mono output needs room for twice its
// frames before the two are averaged.
long long Fft2xStream::max_output(long long frames) const {
  // Precise blocks finish on a grid of their own: up to a block more than the frames in.
  return (2 * (held_ + frames) + (fft_.is_precise() ? 2 * n_ : n_)) * (mono_out_ ? 2 : 1);
}

// The last call on two blocks writes 2 x 2N + N frames (the stream closed before it was opened:
// N frames of the first call and 3N of the last one).
long long Fft2xStream::max_finish() const { return 5LL * n_ * (mono_out_ ? 2 : 1); }

long long Fft2xStream::read_frames(int scale, bool /*first*/) const {
  return static_cast<long long>(kReadBlocks) * n_ * std::max(scale, 1);
}

// The two channels averaged into one, in place (frame i is read before it is written over): the
// classic calls' (precise ones average each hop as it is made, see call).
void Fft2xStream::mix_down(double* out, long long frames) {
  for (long long i = 0; i < frames; ++i) out[i] = (out[2 * i] + out[2 * i + 1]) * 0.5;
}

bool Fft2xStream::call(long long from, int len, int mode, long long count, double* out, long long at,
                       const Take& take) {
  double* rec = out + 2 * at;
  TFFT2_class::HopDone done;
  if (mono_out_ && fft_.is_precise()) {
    // Precise hops are averaged into one channel each on the thread that made it, from a room
    // of their own (in place, a hop's mono frames would fall on an earlier hop's two channels).
    const auto need = static_cast<std::size_t>(2 * fft_.max_output_frames(len));
    if (wide_.size() < need) wide_.resize(need);
    double* mono = out + at;
    rec = wide_.data();
    done = [mono, rec, count](int a, int b) {
      const long long end = std::min<long long>(b, count);
      for (long long i = a; i < end; ++i) mono[i] = (rec[2 * i] + rec[2 * i + 1]) * 0.5;
    };
  } else if (!mono_out_) {
    // Each hop goes on as soon as it is final, on the thread that made it; the last call's
    // padding is dropped.
    done = [&, rec](int a, int b) {
      const long long end = std::min<long long>(b, count);
      if (a < end) take(at + a, rec + 2 * static_cast<long long>(a), end - a);
    };
  }
  return fft_.f_fft_overlap_2times(in_.data() + 2 * from, rec, 2, len, mode, done) >= 0;
}

long long Fft2xStream::precise_process(long long whole, double* out, const Take& take) {
  // As many frames as the blocks finished (the last call: up to twice the frames taken).
  const long long due = 2 * taken_ - given_;
  if (!call(0, static_cast<int>(whole), open_ ? TFFT2_class::kNextCall : TFFT2_class::kFirstCall, due, out, 0, take))
    return -1;
  open_ = true;
  const long long count = std::min<long long>(fft_.frames_written(), due);
  given_ += count;
  return count;
}

long long Fft2xStream::process(long long frames, double* out, const Take& take) {
  held_ += frames;
  taken_ += frames;
  const long long whole = held_ / n_ * n_;
  if (whole == 0) return 0;
  if (fft_.is_precise()) {
    const long long count = precise_process(whole, out, take);
    if (count < 0) return -1;
    held_ -= whole;
    std::memmove(in_.data(), in_.data() + 2 * whole, static_cast<std::size_t>(2 * held_) * sizeof(double));
    return count;
  }
  // The first call's output starts N/2 frames late: it gives 2 len - N frames, later ones 2 len.
  const int mode = open_ ? TFFT2_class::kNextCall : TFFT2_class::kFirstCall;
  const long long count = open_ ? 2 * whole : 2 * whole - n_;
  if (!call(0, static_cast<int>(whole), mode, count, out, 0, take)) return -1;
  open_ = true;
  held_ -= whole;
  std::memmove(in_.data(), in_.data() + 2 * whole, static_cast<std::size_t>(2 * held_) * sizeof(double));
  if (mono_out_) mix_down(out, count);
  return count;
}

long long Fft2xStream::finish(double* out, const Take& take) {
  const long long r = held_;  // fewer than N frames
  held_ = 0;
  if (!open_ && r == 0) return 0;
  reserve(0);
  if (fft_.is_precise()) {
    // The held frames padded to a block with silence, in the last call; the blocks then take
    // the stream as followed by silence, and the frames of the padding are dropped.
    std::fill(in_.begin() + 2 * r, in_.begin() + 2LL * n_, 0.0);
    const long long due = 2 * taken_ - given_;
    if (!call(0, n_, TFFT2_class::kLastCall, due, out, 0, take)) return -1;
    open_ = false;
    given_ = 0;
    return due;
  }
  // The last block padded with silence, and a silent block after it.
  std::fill(in_.begin() + 2 * r, in_.begin() + 4LL * n_, 0.0);
  long long count = 0;
  if (open_) {
    // The last call gives out the half block the stream still holds and the held frames, with
    // the silent block after their padded one: the second half of the processor's final block
    // goes out unjoined, its end wrapped round onto its start, so the input's end must lie a
    // block before it, where it is joined as in the middle of a stream (with the padding alone,
    // an input just short of a whole block ended in the wrapped frames). Of the 2 x 2N + N
    // frames, those of the padding are dropped.
    count = 2 * r + n_;
    if (!call(0, 2 * n_, TFFT2_class::kLastCall, count, out, 0, take)) return -1;
  } else {
    // The whole input in one block: opened and closed as a long stream is, so that it starts on
    // time and gives exactly twice its frames. The last call takes the silent block after it.
    const long long head = std::min<long long>(2 * r, n_);
    if (!call(0, n_, TFFT2_class::kFirstCall, head, out, 0, take)) return -1;
    count = head;
    if (2 * r > n_) {
      if (!call(n_, n_, TFFT2_class::kLastCall, 2 * r - n_, out, head, take)) return -1;
      count = 2 * r;
    }
  }
  open_ = false;
  if (mono_out_) mix_down(out, count);
  return count;
}

}  // namespace tavo
