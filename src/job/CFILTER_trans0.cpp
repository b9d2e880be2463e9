// trans0: any-ratio conversion by a truncated sinc sum over the low-passed input.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <span>

#include "dsp/MinPhaseTables.h"
#include "dsp/Simd.h"
#include "dsp/TCDFT_HIBERT.h"
#include "dsp/TWINDOWS_class.h"
#include "job/CFILTER.h"
#include "platform/Text.h"

namespace tavo {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kBlockSamples = 32768;  // input samples per read after the first
constexpr long long kMaxSize = INT32_MAX;

// The inner loops are also built for AVX2 where the platform picks a variant at load time
// (dsp/Simd.h); the order of operations per output value is the same in both.

// Four doubles as one value; the compiler maps it to one AVX register or two SSE registers.
typedef double v4d __attribute__((vector_size(32)));
// acc += w * p[0..3]; by reference, so that no vector crosses a call boundary by value.
inline void mac4(v4d& acc, const v4d& w, const double* p) {
  v4d v;
  std::memcpy(&v, p, sizeof v);
  acc += w * v;
}
#if defined(__clang__)
#define TAVO_SHUFFLE(v, a, b, c, d) __builtin_shufflevector(v, v, a, b, c, d)
#else
typedef long long v4i __attribute__((vector_size(32)));
#define TAVO_SHUFFLE(v, a, b, c, d) __builtin_shuffle(v, v4i{a, b, c, d})
#endif

// In-place FIR over the doubles [lo, hi) of x, frames of nch interleaved doubles:
// x[q] = sum over p of taps[p] * x[q - p*nch], summed from p = 0 up. Every value read must still be
// unfiltered, so the runs go from the top down; a run of 16 outputs is read completely before it
// is stored. The caller guarantees q - (ntaps-1)*nch >= 0 for q >= lo.
TAVO_SIMD_CLONES void fir_backwards(double* x, std::ptrdiff_t lo, std::ptrdiff_t hi,
                                    const double* taps, int ntaps, int nch) {
  constexpr int kRun = 16;
  if (hi <= lo) return;
  const std::ptrdiff_t rem = (hi - lo) % kRun;
  for (std::ptrdiff_t q = hi - 1; q >= hi - rem; --q) {
    double acc = 0.0;
    for (int p = 0; p < ntaps; ++p) acc += taps[p] * x[q - static_cast<std::ptrdiff_t>(p) * nch];
    x[q] = acc;
  }
  // Named vector sums, so that they stay in registers (an array of sums went through memory).
  for (std::ptrdiff_t q = hi - rem - kRun; q >= lo; q -= kRun) {
    v4d a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (int p = 0; p < ntaps; ++p) {
      const double t = taps[p];
      const v4d tv = {t, t, t, t};
      const double* s = x + q - static_cast<std::ptrdiff_t>(p) * nch;
      mac4(a0, tv, s);
      mac4(a1, tv, s + 4);
      mac4(a2, tv, s + 8);
      mac4(a3, tv, s + 12);
    }
    std::memcpy(x + q, &a0, sizeof a0);
    std::memcpy(x + q + 4, &a1, sizeof a1);
    std::memcpy(x + q + 8, &a2, sizeof a2);
    std::memcpy(x + q + 12, &a3, sizeof a3);
  }
}

// out[c] += sum over j = 0 .. n-1 of w_j x[j*nch + c], with the sinc weights
// w_j = sin(a_j pi) / (a_j pi), a_j = d0 + (c0 - j), all from the one sine s = sin(d0 pi):
// sin((d0 + k) pi) = (-1)^k sin(d0 pi). a_j is t - i of the sum exactly as the direct form has it
// (d0 = t - m is exact, and so is the integer c0 - j as a double). The weights are made in
// registers, eight at a time, and used at once.
TAVO_SIMD_CLONES void sinc_sum(const double* x, int n, double d0, long long c0, double s, int nch,
                               double* out) {
  const double scale = ((c0 & 1) ? -s : s) / kPi;
  const v4d sc = {scale, -scale, scale, -scale};  // lanes l and l + 4 share a parity
  const v4d o0 = {0.0, 1.0, 2.0, 3.0};
  const v4d o1 = {4.0, 5.0, 6.0, 7.0};
  v4d acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
  double k0 = static_cast<double>(c0);
  int j = 0;
  for (; j + 8 <= n; j += 8, k0 -= 8.0) {
    const v4d wa = sc / (d0 + (k0 - o0));  // weights j .. j+3
    const v4d wb = sc / (d0 + (k0 - o1));  // weights j+4 .. j+7
    if (nch == 2) {
      const double* xs = x + 2 * j;
      mac4(acc0, TAVO_SHUFFLE(wa, 0, 0, 1, 1), xs);
      mac4(acc1, TAVO_SHUFFLE(wa, 2, 2, 3, 3), xs + 4);
      mac4(acc2, TAVO_SHUFFLE(wb, 0, 0, 1, 1), xs + 8);
      mac4(acc3, TAVO_SHUFFLE(wb, 2, 2, 3, 3), xs + 12);
    } else {
      mac4(acc0, wa, x + j);
      mac4(acc1, wb, x + j + 4);
    }
  }
  double tail[2] = {0.0, 0.0};
  for (; j < n; ++j, k0 -= 1.0) {
    const double wj = sc[j & 3] / (d0 + k0);
    for (int c = 0; c < nch; ++c) tail[c] += wj * x[j * nch + c];
  }
  const v4d t = (acc0 + acc1) + (acc2 + acc3);
  if (nch == 2) {
    out[0] += (t[0] + t[2]) + tail[0];
    out[1] += (t[1] + t[3]) + tail[1];
  } else {
    out[0] += ((t[0] + t[1]) + (t[2] + t[3])) + tail[0];
  }
}

// out[c] = sum over k of w[k] x[k] for the k of channel c (k mod nch = c), n a multiple of nch.
TAVO_SIMD_CLONES void dot_frames(const double* w, const double* x, std::ptrdiff_t n, int nch,
                                 double* out) {
  constexpr int kLanes = 8;
  double acc[kLanes] = {};
  std::ptrdiff_t k = 0;
  for (; k + kLanes <= n; k += kLanes)
    for (int l = 0; l < kLanes; ++l) acc[l] += w[k + l] * x[k + l];
  double tail[2] = {0.0, 0.0};
  for (std::ptrdiff_t r = k; r < n; ++r) tail[(r - k) % nch] += w[r] * x[r];
  if (nch == 1) {
    out[0] = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7])) + tail[0];
  } else {
    out[0] = ((acc[0] + acc[2]) + (acc[4] + acc[6])) + tail[0];
    out[1] = ((acc[1] + acc[3]) + (acc[5] + acc[7])) + tail[1];
  }
}

// By reference, like mac4.
inline void load4(v4d& v, const double* p) { std::memcpy(&v, p, sizeof v); }

// Sums of one or two channels from the lanes of a sum of four-double groups and a tail, for
// interleaved frames of nch doubles (the groups start on a frame).
inline void lanes_out(const v4d& t, const double* tail, int nch, double* out) {
  if (nch == 2) {
    out[0] = (t[0] + t[2]) + tail[0];
    out[1] = (t[1] + t[3]) + tail[1];
  } else {
    out[0] = ((t[0] + t[1]) + (t[2] + t[3])) + tail[0];
  }
}

// out[c] = sum over k < nd of w[k] x[k] for the k of channel c (k mod nch = c); the weights are
// repeated per channel. Eight independent sums (named, so that they stay in registers) keep the
// adds from waiting on each other.
TAVO_SIMD_CLONES void dot_row(const double* w, const double* x, int nd, int nch, double* out) {
  v4d a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
  int j = 0;
  v4d wv;
  for (; j + 32 <= nd; j += 32) {
    load4(wv, w + j);
    mac4(a0, wv, x + j);
    load4(wv, w + j + 4);
    mac4(a1, wv, x + j + 4);
    load4(wv, w + j + 8);
    mac4(a2, wv, x + j + 8);
    load4(wv, w + j + 12);
    mac4(a3, wv, x + j + 12);
    load4(wv, w + j + 16);
    mac4(a4, wv, x + j + 16);
    load4(wv, w + j + 20);
    mac4(a5, wv, x + j + 20);
    load4(wv, w + j + 24);
    mac4(a6, wv, x + j + 24);
    load4(wv, w + j + 28);
    mac4(a7, wv, x + j + 28);
  }
  double tail[2] = {0.0, 0.0};
  for (int i = j; i < nd; ++i) tail[i % nch] += w[i] * x[i];
  lanes_out(((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7)), tail, nch, out);
}

// dot_row for four instants at once: instant k reads x + k * gap and writes out + k * out_gap.
// The weights are loaded once for the four.
TAVO_SIMD_CLONES void dot_row4(const double* w, const double* x, std::ptrdiff_t gap, int nd, int nch,
                               double* out, std::ptrdiff_t out_gap) {
  const double* x0 = x;
  const double* x1 = x + gap;
  const double* x2 = x + 2 * gap;
  const double* x3 = x + 3 * gap;
  v4d a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
  int j = 0;
  for (; j + 8 <= nd; j += 8) {
    v4d wa, wb;
    load4(wa, w + j);
    load4(wb, w + j + 4);
    mac4(a0, wa, x0 + j);
    mac4(a1, wb, x0 + j + 4);
    mac4(a2, wa, x1 + j);
    mac4(a3, wb, x1 + j + 4);
    mac4(a4, wa, x2 + j);
    mac4(a5, wb, x2 + j + 4);
    mac4(a6, wa, x3 + j);
    mac4(a7, wb, x3 + j + 4);
  }
  const v4d t[4] = {a0 + a1, a2 + a3, a4 + a5, a6 + a7};
  const double* xs[4] = {x0, x1, x2, x3};
  for (int k = 0; k < 4; ++k) {
    double tail[2] = {0.0, 0.0};
    for (int i = j; i < nd; ++i) tail[i % nch] += w[i] * xs[k][i];
    lanes_out(t[k], tail, nch, out + k * out_gap);
  }
}

bool fits(long long v) { return v >= 0 && v <= kMaxSize; }

// Largest table of per-phase sinc weights a pass builds, in doubles (16 MiB).
constexpr long long kPhaseRowsCap = 2LL * 1024 * 1024;

long long gcd_ll(long long a, long long b) {
  while (b != 0) {
    const long long r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

double CFILTER::sinc_lookup(double x) const {
  if (!use_sin_table) return x == 0 ? 1.0 : std::sin(x) / x;
  // Nearest entry of the half-period table, unfolded by the parity of the half period.
  const double ax = std::fabs(x);
  const auto b = static_cast<long long>(ax / sin_step + 0.5);
  if (b == 0) return 1.0;
  const long long q = b / sin_table_size;
  const double v = sin_table[static_cast<std::size_t>(b - q * sin_table_size)] /
                   (static_cast<double>(b) * sin_step);
  return (q & 1) ? -v : v;
}

namespace {

// The state of one run of trans0 that the block loop and the end share.
struct SincRun {
  explicit SincRun(CFILTER& owner) : f(owner) {}
  CFILTER& f;
  int nch2 = 1;            ///< doubles per frame
  int out_bytes = 2;
  long long freq = 1, freq2 = 1;
  double step = 1.0;       ///< input frames per output frame
  long long v1 = 0;        ///< output frames made
  long long base0 = 0;     ///< input index at cbuf_pos
  long long n_count0 = 0;  ///< filtered frames available
  double* pos = nullptr;   ///< cbuf_pos as a pointer
  std::vector<double> w;   ///< weights of one output frame, repeated per channel
  // Table sum of the ratios 2 and 4: the weights of each phase over x[m-nstep0+1 .. m+nstep0-1],
  // repeated per channel.
  bool table_sum = false;
  long long table_ratio = 0;
  std::vector<double> phase_w[4];
  // General sum with freq / freq2 = p / q in lowest terms: output instant v lies (v p mod q) / q
  // of a frame after m = v p div q, so its weights repeat with period q. Row r holds the weights
  // of x[m - nstep0 .. m + nstep0] for the instants v = r (mod q), each repeated per channel;
  // empty when not built.
  long long period = 0;
  std::vector<double> phase_rows;
  long long tile_len = 0;
  std::vector<double> tile;  ///< frames of the instants of one tile

  // The rows for this ratio, unless they would be too large; period stays 0 without them.
  void build_phase_rows() {
    const long long nstep0 = f.nstep0;
    const long long g = gcd_ll(freq, freq2);
    const long long p = freq / g, q = freq2 / g;
    const long long row = 2 * nstep0 + 1;
    if (q > kPhaseRowsCap / (row * nch2)) return;
    phase_rows.assign(static_cast<std::size_t>(q * row * nch2), 0.0);
    for (long long r = 0; r < q; ++r) {
      double* wr = phase_rows.data() + r * row * nch2;
      const long long num = r * p % q;
      if (num == 0) continue;  // on frame m: that frame is taken whole, the row is not read
      // t - i = d + (nstep0 - j) for the frame i = m - nstep0 + j, and
      // sin((d + k) pi) = (-1)^k sin(d pi).
      const double d = static_cast<double>(num) / static_cast<double>(q);
      const double sn = std::sin(d * kPi);
      for (long long j = 0; j < row; ++j) {
        const long long k = nstep0 - j;
        const double a = (d + static_cast<double>(k)) * kPi;
        const double wj = ((k & 1) ? -sn : sn) / a;
        for (int c = 0; c < nch2; ++c) wr[j * nch2 + c] = wj;
      }
    }
    period = q;
    // Four periods of instants per tile: their frames stay in cache while each row is read once
    // per tile.
    tile_len = std::min(4 * q, 65536LL);
    tile.assign(static_cast<std::size_t>(tile_len * nch2), 0.0);
  }

  // Frame s of instant v (m = its frame) from the row of its phase.
  void compute_phase(long long v, long long m, long long hi_limit, double* s) const {
    const long long r = v % period;
    if (r == 0) {  // (v freq) mod freq2 = 0: the instant is on frame m
      for (int k = 0; k < nch2; ++k) s[k] = x(m)[k];
      return;
    }
    const long long nstep0 = f.nstep0;
    const long long lo = std::max(m - nstep0 + 1, 0LL);
    const long long hi = std::min(m + nstep0, hi_limit);
    const double* wr = phase_rows.data() + (r * (2 * nstep0 + 1) + (lo - (m - nstep0))) * nch2;
    dot_row(wr, x(lo), static_cast<int>((hi - lo + 1) * nch2), nch2, s);
  }

  // Every instant whose whole window is in, a tile of four periods at a time: the four instants
  // of one phase share the row (p frames apart in x) and are summed together.
  void produce_ready() {
    const long long nstep0 = f.nstep0;
    const long long row = 2 * nstep0 + 1;
    long long ready = 0;
    while (m_of(v1 + ready) + nstep0 + 2 <= n_count0) ++ready;
    while (ready > 0) {
      const long long len = std::min(ready, tile_len);
      const long long v0 = v1;
      for (long long r = 0; r < std::min(period, len); ++r) {
        long long v = v0 + r;
        while (v < v0 + len) {
          const long long m = m_of(v);
          const long long ph = v % period;
          if (ph != 0 && v + 3 * period < v0 + len && m - nstep0 + 1 >= 0) {
            // m grows by exactly p per period.
            const long long gap = (m_of(v + period) - m) * nch2;
            dot_row4(phase_rows.data() + (ph * row + 1) * nch2, x(m - nstep0 + 1), gap,
                     static_cast<int>(2 * nstep0 * nch2), nch2, tile.data() + (v - v0) * nch2,
                     period * nch2);
            v += 4 * period;
          } else {
            compute_phase(v, m, LLONG_MAX, tile.data() + (v - v0) * nch2);
            v += period;
          }
        }
      }
      for (long long k = 0; k < len; ++k) emit(tile.data() + k * nch2);
      ready -= len;
    }
  }
  std::uint8_t* out = nullptr;  ///< encoded output block
  long long cap = 0;            ///< frames per output block
  long long h = 0;              ///< frames in the block
  bool write_failed = false;

  const double* x(long long i) const { return pos + (i - base0) * nch2; }

  // Frame s of output instant v1 with m = the last input frame at or before it; input frames
  // above hi_limit are not used.
  void compute(long long m, long long hi_limit, double* s) {
    const int nstep0 = f.nstep0;
    if (table_sum) {
      const long long phase = v1 % table_ratio;
      if (phase == 0) {
        for (int c = 0; c < nch2; ++c) s[c] = x(m)[c];
        return;
      }
      const long long first = m - nstep0 + 1;
      const long long lo = std::max(first, 0LL);
      const long long hi = std::min(m + nstep0 - 1, hi_limit);
      dot_frames(phase_w[phase].data() + (lo - first) * nch2, x(lo), (hi - lo + 1) * nch2, nch2, s);
      return;
    }
    const bool exact = (v1 * freq) % freq2 == 0;
    const long long lo = std::max(m - nstep0 + (exact ? 0 : 1), 0LL);
    const long long hi = std::min(m + nstep0, hi_limit);
    const int n = static_cast<int>(hi - lo + 1);
    const long long c = m - lo;
    const double d0 = static_cast<double>(v1) * step - static_cast<double>(m);
    if (f.use_sin_table) {
      // The table's own rounding, weight by weight.
      double* wp = w.data();
      for (int j = 0; j < n; ++j) {
        const double v = j == c && exact ? 1.0 : f.sinc_lookup((d0 + static_cast<double>(c - j)) * kPi);
        for (int k = 0; k < nch2; ++k) wp[j * nch2 + k] = v;
      }
      dot_frames(wp, x(lo), static_cast<std::ptrdiff_t>(n) * nch2, nch2, s);
      return;
    }
    if (period > 0) {
      compute_phase(v1, m, hi_limit, s);
      return;
    }
    const double sn = std::sin(d0 * kPi);
    for (int k = 0; k < nch2; ++k) s[k] = 0.0;
    if (exact) {
      // The instant is on frame m: that frame counts whole, the others by the sum.
      sinc_sum(x(lo), static_cast<int>(c), d0, c, sn, nch2, s);
      sinc_sum(x(m + 1), n - static_cast<int>(c) - 1, d0, -1, sn, nch2, s);
      for (int k = 0; k < nch2; ++k) s[k] += x(m)[k];
    } else {
      sinc_sum(x(lo), n, d0, c, sn, nch2, s);
    }
  }

  void flush() {
    if (h == 0) return;
    const auto bytes = static_cast<std::size_t>(h * nch2 * out_bytes);
    if (!write_failed && file_write(f.fd_out, out, bytes) != static_cast<long long>(bytes))
      write_failed = true;
    h = 0;
  }

  // Encodes one frame into the output block; a full block is written at once, so that no frame
  // that is ready waits for room.
  void emit(const double* s) {
    std::uint8_t* place = out + h * nch2 * out_bytes;
    for (int c = 0; c < nch2; ++c) f.put_sample(place + c * out_bytes, s[c], out_bytes);
    ++h;
    ++v1;
    if (h == cap) flush();
  }

  long long m_of(long long v) const { return v * freq / freq2; }
};

}  // namespace

bool CFILTER::trans0(int file_no) {
  int out_bytes = out_sample_bytes();
  int in_bytes = nbit / 8 == 3 || nbit / 8 == 4 ? nbit / 8 : 2;
  log(" +outbits are " + int_to_str(8 * out_bytes) + " inputs are " + int_to_str(8 * in_bytes));
  if (!check_output()) return false;
  if (!read_wav_header(input_path(), false)) {
    close_io();
    return false;
  }
  // The file as it is now decides how its samples are read.
  const SampleCoding coding = in_coding();
  in_bytes = coding_bytes(coding);

  // A zero rate would divide, and a rate ratio whose output block does not fit a 32-bit size
  // would overflow the block buffer.
  if (freq <= 0 || freq2 <= 0 || (nchannel != 1 && nchannel != 2)) {
    log("error: cannot convert " + int_to_str(freq) + " Hz " + int_to_str(nchannel) +
        " channels to " + int_to_str(freq2) + " Hz");
    close_io();
    return false;
  }
  const double out_block_f =
      std::trunc(static_cast<double>(freq2) * kBlockSamples / static_cast<double>(freq)) + 16;
  if (!(out_block_f * out_bytes <= static_cast<double>(kMaxSize))) {
    log("error: rate ratio " + int_to_str(freq) + " Hz to " + int_to_str(freq2) +
        " Hz needs an output block beyond 32-bit size");
    close_io();
    return false;
  }

  nchannel2 = static_cast<std::int16_t>(to_mono ? 1 : nchannel);
  const int nch2 = nchannel2;
  const long long frame_bytes = static_cast<long long>(nchannel) * in_bytes;
  {
    // Every output frame lies at or before the last input frame.
    const auto in_frames = static_cast<std::uint64_t>(input_bytes_left() / frame_bytes);
    const std::uint64_t out_frames =
        (in_frames * static_cast<std::uint64_t>(freq2) + static_cast<std::uint64_t>(freq) - 1) /
        static_cast<std::uint64_t>(freq);
    if (!open_output(out_frames * static_cast<std::uint64_t>(nch2 * out_bytes), nch2, freq2, out_bytes, "trans0"))
      return false;
  }

  auto refuse = [this](const std::string& why) {
    log("error: " + why);
    end_pass();
    return false;
  };

  use_lpf = !lpf_off;
  cutoff_ratio = freq2 < freq ? static_cast<float>(static_cast<double>(freq2) / freq) : 1.0F;
  window().set_text("Edit4", float_to_str(cutoff_ratio));

  std::vector<double> taps;
  fir_on = false;
  nfir = 0;
  nfir_half = 0;
  try {
    if (use_lpf) {
      TWINDOWS_class design([this](int w, const std::string& line) {
        window().log(static_cast<unsigned>(w), line);
      });
      nfir = design.design_lpf(atten_db, trans_width, cutoff_ratio);
      if (nfir <= 0) return refuse("the low-pass filter cannot be designed");
      const std::span<const double> designed = design.taps();
      taps.assign(designed.begin(), designed.end());
      if (min_phase) {
        if (!min_phase_table) {
          TCDFT_HIBERT hilbert;
          if (hilbert.min_phase(freq, taps) && hilbert.copy_result(taps)) {
            window().log(1, "LPF change to approximately min phase FIR by FFT");
          } else {
            window().log(1, "min phase conversion failed: linear phase FIR kept");
          }
        } else if (out_bytes == 3) {
          window().log(1, "LPF change to min phase FIR 110dB table data");
          taps.assign(minphase_taps_110db.begin(), minphase_taps_110db.end());
        } else {
          window().log(1, "LPF change to  min phase FIR 100dB table data");
          taps.assign(minphase_taps_100db.begin(), minphase_taps_100db.end());
        }
        nfir = static_cast<std::int32_t>(taps.size());
      }
      nfir_half = nfir / 2;
      fir_on = true;
    }

    const long long out_block_ll = static_cast<long long>(out_block_f);
    out_block = static_cast<std::int32_t>(out_block_ll);
    const long long first_read = (static_cast<long long>(nchannel) * nfir_half + kBlockSamples) * in_bytes;
    if (!fits(first_read)) return refuse("the low-pass filter is too long for the input block");
    pcm_in.assign(static_cast<std::size_t>(first_read), 0);
    work_buf.assign(static_cast<std::size_t>((out_block_ll * out_bytes + 7) / 8), 0.0);

    if (skip_sinc_same_fs && freq2 == freq) {
      nstep0 = 1;
      log("set as sinc calculation omitted, set nstep0 as 1. ");
    } else {
      nstep0 = sinc_range;
    }
    if (nstep0 < 1) return refuse("the sinc range must be at least 1");
    if (use_sin_table && (sin_table_size < 1 || sin_step <= 0.0 ||
                          sin_table.size() < static_cast<std::size_t>(sin_table_size) + 1))
      return refuse("the sine table is missing");

    // Frames: nfir of history, at most 2 nstep0 + 2 carried over, and the new frames of a block
    // (with the end padding).
    const long long max_new = kBlockSamples / nchannel + nfir_half;
    const long long cbuf_frames = static_cast<long long>(nfir) + 2LL * nstep0 + 2 + max_new;
    const long long cbuf_doubles =
        std::max(2LL * nch2 * nfir + 8LL * nstep0 + 32788, cbuf_frames * nch2);
    if (!fits(cbuf_doubles) || !fits(4LL * nstep0 + 2))
      return refuse("the sinc range or the low-pass filter is too long for a 32-bit buffer");
    cbuf.assign(static_cast<std::size_t>(cbuf_doubles), 0.0);
    cbuf_pos = static_cast<std::size_t>(nfir);
    if (fir_on) fir_hist.assign(static_cast<std::size_t>(nfir + 2) * nch2, 0.0);
  } catch (const std::bad_alloc&) {
    taps.clear();
    return refuse("not enough memory for the conversion buffers");
  }

  SincRun run(*this);
  std::vector<double> fir_join;  // history followed by the first new frames of a block
  try {
    run.w.assign(static_cast<std::size_t>(2 * nstep0 + 1) * nch2, 0.0);
    if (fir_on) fir_join.assign(static_cast<std::size_t>(2 * nfir) * nch2, 0.0);
    // The table sum needs the tables for this very ratio.
    const long long tab_len = 2LL * sinc_range + 2;
    const std::vector<double>* tabs[3] = {&sinc_tab_q1, &sinc_tab_q2, &sinc_tab_q3};
    bool tables_ok = sinc_tab_owned && nstep0 <= sinc_range;
    for (const auto* t : tabs) tables_ok = tables_ok && static_cast<long long>(t->size()) >= tab_len;
    if ((ratio == 2 || ratio == 4) && static_cast<long long>(freq2) == static_cast<long long>(ratio) * freq &&
        tables_ok) {
      run.table_sum = true;
      run.table_ratio = ratio;
      for (int phase = 1; phase < ratio; ++phase) {
        const std::vector<double>& t =
            ratio == 4 && phase == 1 ? sinc_tab_q1 : ratio == 4 && phase == 3 ? sinc_tab_q3 : sinc_tab_q2;
        std::vector<double>& pw = run.phase_w[phase];
        pw.assign(static_cast<std::size_t>(2 * nstep0 - 1) * nch2, 0.0);
        // Index j is frame m - nstep0 + 1 + j: left of m the weights T[n + p], from m on T[Y].
        for (int j = 0; j < 2 * nstep0 - 1; ++j) {
          const int d = j - (nstep0 - 1);
          const double v = d < 0 ? t[static_cast<std::size_t>(sinc_range - d)] : t[static_cast<std::size_t>(d)];
          for (int c = 0; c < nch2; ++c) pw[static_cast<std::size_t>(j * nch2 + c)] = v;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory for the conversion buffers");
  }

  if (fir_on) std::fill(cbuf.begin(), cbuf.begin() + static_cast<std::ptrdiff_t>(nfir) * nch2, 0.0);
  progress_begin();
  run.nch2 = nch2;
  run.out_bytes = out_bytes;
  run.freq = freq;
  run.freq2 = freq2;
  if (!run.table_sum && !use_sin_table) {
    // Without room for the rows the weights are made per instant, as they come.
    try {
      run.build_phase_rows();
    } catch (const std::bad_alloc&) {
      run.phase_rows = {};
      run.tile = {};
      run.period = 0;
    }
  }
  run.step = static_cast<double>(freq) / static_cast<double>(freq2);
  run.pos = cbuf.data() + cbuf_pos * nch2;
  run.out = reinterpret_cast<std::uint8_t*>(work_buf.data());
  run.cap = out_block / nch2;
  long long n_keep = 0;
  long long bytes_read = 0;
  long long hist_frames = 0;  // input frames placed into the history by the first block
  bool first_block = fir_on;
  est_pending = true;
  auto after_write = [&] {
    report.frames_out = run.v1;
    patch_out_header(static_cast<std::uint64_t>(run.v1) * nch2 * out_bytes);
  };
  auto write_error = [&] {
    log_write_error();
    end_pass();
    return false;
  };

  bool last = false;
  do {
    if (stop_check()) return false;
    const std::size_t want = first_block
                                 ? static_cast<std::size_t>(nchannel * nfir_half + kBlockSamples) * in_bytes
                                 : static_cast<std::size_t>(kBlockSamples) * in_bytes;
    long long got = file_read(fd_in, pcm_in.data(), want);
    if (got < 0) got = 0;
    bytes_read += got;
    long long count = got;
    if (bytes_read > data_size) count = data_size - (bytes_read - got);
    // A read that comes back short is the end of the file, whatever the header promised.
    last = bytes_read >= data_size || got < static_cast<long long>(want);

    // Frames of the block: into the history while the first block fills it, then the stream.
    const long long frames = count / frame_bytes;
    long long n_new = 0;
    with_coding(coding, [&](auto coding_tag) {
      constexpr SampleCoding kC = decltype(coding_tag)::value;
      const std::uint8_t* src = pcm_in.data();
      for (long long k = 0; k < frames; ++k, src += frame_bytes) {
        double* dst;
        if (first_block && k < nfir_half) {
          dst = cbuf.data() + (nfir - nfir_half + k) * nch2;
          ++hist_frames;
        } else {
          dst = run.pos + (n_keep + n_new) * nch2;
          ++n_new;
        }
        const double a = decode<kC>(src);
        if (nchannel == 2) {
          const double b = decode<kC>(src + coding_bytes(kC));
          if (to_mono) {
            dst[0] = (a + b) * 0.5;
          } else {
            dst[0] = a;
            dst[1] = b;
          }
        } else {
          dst[0] = a;
        }
      }
    });
    run.n_count0 += n_new;
    first_block = false;

    if (fir_on) {
      double* fresh = run.pos + n_keep * nch2;
      if (last) {
        // As many zero frames as the history took in front: the stream keeps the input's length.
        std::fill(fresh + n_new * nch2, fresh + (n_new + hist_frames) * nch2, 0.0);
        n_new += hist_frames;
        run.n_count0 += hist_frames;
      }
      const long long m = std::min<long long>(n_new, nfir - 1);
      const std::ptrdiff_t hist_doubles = static_cast<std::ptrdiff_t>(nfir) * nch2;
      std::copy(cbuf.data(), cbuf.data() + hist_doubles, fir_join.data());
      std::copy(fresh, fresh + m * nch2, fir_join.data() + hist_doubles);
      // The last nfir unfiltered frames are the next block's history.
      if (n_new >= nfir)
        std::copy(fresh + (n_new - nfir) * nch2, fresh + n_new * nch2, fir_hist.data());
      else
        std::copy(fir_join.data() + n_new * nch2, fir_join.data() + n_new * nch2 + hist_doubles,
                  fir_hist.data());
      // Frames whose taps all fall on new frames are filtered where they lie; the first nfir-1
      // frames, whose taps reach into the history, in the joined copy.
      fir_backwards(fresh, static_cast<std::ptrdiff_t>(nfir - 1) * nch2,
                    static_cast<std::ptrdiff_t>(n_new) * nch2, taps.data(), nfir, nch2);
      fir_backwards(fir_join.data(), hist_doubles, hist_doubles + static_cast<std::ptrdiff_t>(m) * nch2,
                    taps.data(), nfir, nch2);
      std::copy(fir_join.data() + hist_doubles, fir_join.data() + hist_doubles + m * nch2, fresh);
      std::copy(fir_hist.data(), fir_hist.data() + hist_doubles, cbuf.data());
    }

    // Output frames whose whole window is in.
    if (run.period > 0) {
      run.produce_ready();
    } else {
      double s[2];
      for (;;) {
        const long long m = run.m_of(run.v1);
        if (run.n_count0 - 1 < m + nstep0 + 1) break;
        run.compute(m, LLONG_MAX, s);
        run.emit(s);
      }
    }
    const long long m_center = run.m_of(run.v1);
    run.flush();
    if (run.write_failed) return write_error();
    after_write();

    // Carry the frames the next instants still need to the front. The range may start below the
    // stream (no input there: zeros) and so lie above its source: move first, then clear.
    const long long from = m_center - nstep0 - 1;
    if (from >= run.n_count0) {
      // A large step passes over frames still to come; none of them is needed.
      run.base0 = run.n_count0;
      n_keep = 0;
    } else {
      const long long first_src = std::max(from, run.base0);
      const long long moved = run.n_count0 - first_src;
      std::memmove(run.pos + (first_src - from) * nch2, run.pos + (first_src - run.base0) * nch2,
                   static_cast<std::size_t>(moved * nch2) * sizeof(double));
      std::fill(run.pos, run.pos + (first_src - from) * nch2, 0.0);
      run.base0 = from;
      n_keep = run.n_count0 - from;
    }
    progress_step(bytes_read, file_no);
  } while (!last);

  // End of the input: the instants up to the last frame, with the sum cut at the stream's end.
  {
    double s[2];
    long long made = 0;
    while (made < nstep0 + 1) {
      const long long m_center = run.m_of(run.v1);
      if (m_center > run.n_count0 - 1) {
        log("(last)v1=" + int_to_str(run.v1) + " m_center=" + int_to_str(m_center) +
            " n_count0=" + int_to_str(run.n_count0));
        break;
      }
      run.compute(m_center, run.n_count0 - 1, s);
      run.emit(s);
      ++made;
    }
    run.flush();
    if (run.write_failed) return write_error();
  }
  log("v1=" + int_to_str(run.v1) + " n_count0=" + int_to_str(run.n_count0));
  log_process_time();
  const long long samples = run.v1 * nch2;
  report.frames_out = run.v1;
  rewrite_out_header(nch2, freq2, out_bytes, static_cast<std::uint64_t>(samples) * out_bytes);
  if (!finish_pass()) return false;
  log_closed(2 * samples);
  return true;
}

}  // namespace tavo
