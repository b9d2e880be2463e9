// TFFT2_class: doubles the sampling rate of a two-channel stream by FFT, in half-overlapping
// blocks of N frames whose spectrum is widened to 2N points, joined by linear cross-fades.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tavo {

class WorkerPool;

/// Contract of f_fft_overlap_2times:
/// - Buffers: the caller owns the input and the output frame arrays (frame = two doubles,
///   channel 0 then channel 1, in 16-bit-step units; nothing is rescaled). They must not overlap.
///   The object owns its tables and state, all made in the constructor; a call allocates nothing.
/// - Delay: none in the stream's own time base. Over a stream (one mode 0 call, any mode 1
///   calls, one mode 2 call) output frame 2m is input frame m and the output has exactly twice
///   the input's frames. A classic stream that opens with a mode 2 (or mode 1) call is taken to follow
///   N/2 frames of silence, which then lead the output (2 x N/2 = N extra frames).
/// - Start: classic, the first block's first half goes out as it is, circular (its first frames
///   carry the block's end wrapped round). Precise, a mode 0 call takes the stream to follow
///   silence (whatever an earlier stream left): the first frames are those of the input
///   preceded by silence.
/// - Frames written per call of len input frames (len > 0), classic: mode 0: 2 len - N; mode 1:
///   2 len; mode 2: 2 len + N. output_frames() gives the count; the most any call writes is
///   2 len + N. Precise: the frames its blocks finished (frames_written(), at most
///   max_output_frames(len)); a mode 2 call ends the stream's output at exactly twice its input
///   frames, the input taken as followed by silence. A precise stream opened by a mode 1 or 2
///   call opens as by mode 0.
/// - Latency inside a stream: classic, a call's output ends N/2 input frames (N output frames)
///   before its input ends; precise, fewer than N input frames before; the final mode 2 call
///   flushes that tail.
/// - Threads: with a pool (set_pool) a call computes and joins its blocks on the pool's threads;
///   the output is the same, bit for bit, for every thread count. A HopDone given to the call
///   learns of each output hop (N frames; the last call's last hop 2N) once it is final, on the
///   thread that made it.
/// - Response: classic, the zero-filled spectrum (a brick wall at the input's Nyquist frequency,
///   whose kernel is far longer than a block, so the joins are cross-faded approximations); the
///   even output frames are the input. Precise, the widened spectrum is the input's with its
///   mirrored image above the input's Nyquist frequency, times the exact transform of a
///   Kaiser-windowed low-pass (pass band to 0.4535 of the input rate, stop band from 0.5 of it,
///   165 dB down): its kernel of `precise_taps()` output frames is short against a block, so
///   precise blocks are overlap-save: each keeps the middle 2H of its 2N output frames, where
///   the circular convolution is the linear one, and no join blends (H = N - M rounded,
///   precise_hop(): 3848 input frames a block at N = 4096, against the classic N/2). Not being
///   a half-band, it filters the even output frames too (the input low-passed), so a precise
///   block makes both output phases from its one forward transform: three transforms a block
///   against the classic two. The block grid is the stream's, whatever the calls, so the output
///   does not depend on how the stream is cut nor on the threads.
/// One object carries one stream at a time; it is not safe to share between threads.
class TFFT2_class {
 public:
  /// log2n: log2 of the block length N (12 in the program: N = 4096). Accepted range 2 to 20
  /// (precise: 10 to 20); anything else throws std::invalid_argument, a failed allocation throws
  /// std::bad_alloc. precise: the designed low-pass response in place of the zero fill.
  /// The calls of a stream (the `mode` of f_fft_overlap_2times and output_frames).
  enum Call : int { kFirstCall = 0, kNextCall = 1, kLastCall = 2 };
  /// The direction of fft().
  enum Direction : int { kForward = 0, kInverse = 1 };

  explicit TFFT2_class(int log2n, bool precise = false);
  TFFT2_class(const TFFT2_class&) = delete;
  TFFT2_class& operator=(const TFFT2_class&) = delete;

  /// 1 when a < 0, else 2^a.
  static int two_pow(int a);
  /// N, input block length in frames; the caller pads its chunks to a multiple of it.
  int get_len() const { return two_pow(log2n); }
  /// N2 = 2N, output block length in frames.
  int get_len2() const { return two_pow(log2n2); }
  /// Frames a successful call with these arguments writes (0 for len <= 0).
  int output_frames(int len, int mode) const;
  bool is_precise() const { return precise_half_order > 0; }
  /// Taps of the precise low-pass kernel at the output rate (0 when classic).
  int precise_taps() const { return precise_half_order > 0 ? 2 * precise_half_order + 1 : 0; }
  /// The precise design's amplitude response at `hz` for an input rate of `rate` (1 when classic
  /// below the input's Nyquist frequency, 0 above it), from the kernel's taps.
  double response(double hz, double rate) const;

  /// Plain in-place radix-2 transform of 2^log2 complex values (re, im interleaved), natural
  /// order in and out. inverse = 0: forward, unscaled, log2 must be log2n. inverse = 1: inverse
  /// scaled by 2/N2 (not 1/N2, so that the widened spectrum gives back the input at the even
  /// samples), log2 must be log2n2. Result 0, or -1 (data untouched) when log2 does not fit.
  /// This is the straightforward form of the block's transforms; the block step below uses
  /// faster equivalent kernels.
  int fft(int log2, double* data, int inverse) const;

  /// Doubles len frames of in into out.
  /// nch: channels per frame record, must be 2 (mono travels as two equal channels).
  /// len: input frames, a multiple of N (0 does nothing).
  /// mode: 0 first call of a stream, 1 following call, 2 last call.
  /// Result 0; -1 when nch != 2; -2 when len is negative or not a multiple of N. A refused call
  /// reads, writes and changes nothing.
  int f_fft_overlap_2times(const double* in, double* out, int nch, int len, int mode);
  /// Told the output frames [from, to) of a call once they are final, on the thread that made
  /// them (hops of one call may be told at once on different threads, in any order).
  using HopDone = std::function<void(int from, int to)>;
  /// f_fft_overlap_2times, telling `done` of each output hop as soon as it is final, so that a
  /// caller can take the frames on while they are still in the cache of the thread that made them.
  int f_fft_overlap_2times(const double* in, double* out, int nch, int len, int mode, const HopDone& done);

  /// Frames the last successful call wrote: output_frames(len, mode) classic; precise, those
  /// its blocks finished (see precise_hop).
  int frames_written() const { return written; }
  /// The most frames a precise call of len input frames writes (2 len + 2 N).
  int max_output_frames(int len) const { return 2 * len + 2 * get_len(); }
  /// Precise: input frames a block advances by, H = N - M rounded down to a multiple of 8 (M the
  /// kernel's half length in output frames); 0 classic.
  int precise_hop() const { return hop; }

  /// The calls from now on share their blocks among the pool's threads (nullptr: the caller's
  /// thread only). The pool must outlive the calls; it is not owned.
  void set_pool(WorkerPool* pool);

 private:
  /// The transform buffers of one block, one per piece of work so that pieces run at once.
  struct Scratch {
    std::vector<double> values;  ///< the real parts by quarters, then the imaginary parts (twice precise)
    int stride = 0;              ///< doubles from one quarter to the next: N / 4 + kScratchPad
    int phases = 1;              ///< 2 precise: a second set for the even output frames
    double* re();                ///< quarter i at re() + i stride
    double* im();                ///< quarter i at im() + i stride
    double* re2();               ///< precise: the even frames' quarters, as re(); null classic
    double* im2();               ///< as im()
  };
  static constexpr int kScratchPad = 8;  ///< doubles (a cache line) between quarters
  Scratch make_scratch() const;
  void make_w_fwd(int log2);
  void make_w_inv(int log2);
  void make_bitrev(int log2, int which);
  void make_fast_tables();
  /// Factors of the precise response at X bin k for the odd (parity 1) or the even (parity 0)
  /// output frames: H[k] - H[k + N] and H[k] + H[k + N], H the exact 2N-point transform of the
  /// low-pass taps. The odd ones replace the classic sign (+1, 0, -1) of make_fast_tables; the
  /// even ones, where the classic blocks copy the input, are H[k] + H[k + N] = 1 for a half-band.
  std::vector<double> precise_phase_factors(int parity);
  /// One block: frames [f, f + N) of the stream, those before frame 0 taken from hist. Leaves
  /// the block's 2N output frames, interleaved, in y.
  void double_block(const double* in, int f, Scratch& s, double* y) const;
  /// The blocks of a call shared among the pool's threads, each joined into out as soon as it
  /// and its neighbour are made; leaves the overlap for the next call.
  void pooled_blocks(const double* in, int f0, int nblk, double* out, bool first, bool last, const HopDone* done);

  std::vector<double> w_fwd;              ///< N complex: (cos, -sin)(2 pi m / N)
  std::vector<double> w_inv;              ///< N2 complex: (cos, +sin)(2 pi m / N2)
  std::vector<int32_t> bitrev;            ///< reversal of log2n bits, N entries
  std::vector<int32_t> bitrev2;           ///< reversal of log2n2 bits, N2 entries
  std::vector<double> work;               ///< 2 (N2 + 1) doubles: one block's output frames, interleaved
  std::vector<double> overlap;            ///< 2 (N2 + 1) doubles: frames [0, X + C) of the previous block's
                                          ///< second half, the ramped part already faded out, interleaved
  std::vector<double> hist;               ///< 2 (N + 1) doubles: the last N/2 input frames of the previous
                                          ///< call, interleaved
  int log2n = 0;                          ///< log2 N
  int log2n2 = 0;                         ///< log2 N2
  double scale2 = 0.0;                    ///< inverse factor 2 / N2 = 1 / N
  int edge_len = 0;                       ///< X: frames discarded at each end of an output block
  int fade_len = 0;                       ///< C: cross-fade length in output frames
  std::vector<double> fade_out;           ///< C + 1: 1 - fade_in[k]
  std::vector<double> fade_in;            ///< C + 1: k / (C - 1), 0 to 1
  int precise_half_order = 0;             ///< precise: taps each side of the centre (M); 0 classic
  std::vector<double> precise_half_taps;  ///< precise: low-pass taps h[0], h[1], ... h[M]

  // Tables of the fast block kernels, built from the ones above. Both channels go through one
  // complex transform (channel 0 real, channel 1 imaginary: the widening is linear and keeps
  // each channel's spectrum Hermitian). The even output samples of a block are its input; the
  // odd ones are one N-point inverse of the spectrum times a half-sample shift, because the
  // first stage of the 2N-point inverse meets a zero in every butterfly.
  std::vector<double> stage_fwd_re, stage_fwd_im;  ///< N: forward twiddles, per stage contiguous
  std::vector<double> pair_tw;                     ///< 2N: the stage pairs' twiddles, in the order the pairs read
                                                   ///< them (the inverse ones are their conjugates)
  std::vector<double> pair_tw8;                    ///< 2N + 16: the same for the passes by eight lanes
  std::vector<double> shift_re, shift_im;          ///< N: half-sample shift x 1/N, bit-reversed (for
                                                   ///< N = 4^k >= 64 transposed within each 16)
  std::vector<double> even_re, even_im;            ///< precise, N: the even frames' factors x 1/N,
                                                   ///< stored as the shift; empty classic
  Scratch scratch;                                 ///< the caller's transform buffers

  WorkerPool* pool = nullptr;          ///< shares a call's blocks among threads; not owned
  std::vector<Scratch> piece_scratch;  ///< one per piece of a pooled call
  std::vector<double> blocks;          ///< a pooled call's block outputs, 4N doubles for each thread
  std::vector<int> junctions;          ///< a pooled call's blends, by hop: 0 none, 1 one block's
                                       ///< frames coming, 2 there
  std::vector<double> next_overlap;    ///< a pooled call's overlap for the next call
  int written = 0;                     ///< frames the last call wrote

  // The precise stream: overlap-save blocks on a grid of its own, independent of the calls.
  // Block k reads input frames [kH - D, kH - D + N), D = (N - H) / 2, and keeps its output
  // frames [2D, 2D + 2H): the stream's output frames [2kH, 2kH + 2H), exact linear convolution
  // since 2D >= M and 2D + 2H <= 2N - M.
  /// The precise form of f_fft_overlap_2times (arguments checked).
  void precise_call(const double* in, double* out, int len, int mode, const HopDone* done);
  /// Block k of the precise stream into out + 2 (2kH - out0), its frames at or past `end` (the
  /// stream's output frames) dropped; the call's input `in` holds stream frames [from, to).
  void precise_block(long long k, const double* in, long long from, long long to, Scratch& s, double* stage,
                     double* out, long long out0, long long end) const;
  int hop = 0;                 ///< H, precise; 0 classic
  bool open = false;           ///< precise: a stream is open
  long long taken = 0;         ///< precise: input frames of the stream taken (L)
  long long next_block = 0;    ///< precise: the first block not yet made
  long long tail_from = 0;     ///< precise: stream frame of tail's first frame
  std::vector<double> tail;    ///< precise: input frames [tail_from, taken), interleaved (fewer than N)
  std::vector<double> stages;  ///< precise: N frames per thread, a block gathered across calls
};

}  // namespace tavo
