// The inner sums of the sinc converter: the low-pass FIR over the input frames and the weighted
// sums of the output instants, vectorised with a fixed order of operations per output value, so
// that a value is the same whichever kernel, variant (dsp/Simd.h) or thread computes it.
#pragma once

#include <cstddef>

namespace tavo::sinc_kernels {

// FIR over interleaved frames of nch doubles: y[q] = sum over p of taps[p] * src[q - p*nch] for
// q in [0, n), summed from p = 0 up; src must reach (ntaps-1)*nch doubles below its start. The
// taps come four times each, taps4[4p .. 4p+3] = taps[p]: a tap is then one vector load (the
// compiler built two taps' vectors from one load and two shuffles each, a third slower). Each
// output double is one lane of its own (a run of 48 shares the tap loads), so a value does not
// depend on where a run starts: any cut of a stream into calls gives the same doubles.
// The odd taps read src_odd, the same frames as src in other memory (src itself where there is
// no such copy): with a copy one frame later in memory, every load of the stereo runs falls on
// a 32-byte boundary when src does at the even taps.
void fir_run(const double* src, const double* src_odd, double* y, std::ptrdiff_t n, const double* taps4, int ntaps,
             int nch);

// out[c] += sum over j = 0 .. n-1 of w_j x[j*nch + c], with the sinc weights
// w_j = sin(a_j pi) / (a_j pi), a_j = d0 + (c0 - j), all from the one sine s = sin(d0 pi):
// sin((d0 + k) pi) = (-1)^k sin(d0 pi). a_j is t - i of the sum exactly as the direct form has it
// (d0 = t - m is exact, and so is the integer c0 - j as a double). The weights are made in
// registers, eight at a time, and used at once.
void sinc_sum(const double* x, int n, double d0, long long c0, double s, int nch, double* out);

// out[c] = sum over k of w[k] x[k] for the k of channel c (k mod nch = c), n a multiple of nch.
void dot_frames(const double* w, const double* x, std::ptrdiff_t n, int nch, double* out);

// out[c] = sum over k < nd of w[k / nch] x[k] for the k of channel c (k mod nch = c): one weight
// per frame; the sum of one instant. Lanes of eight doubles, the tail added last.
void dot_row(const double* w, const double* x, int nd, int nch, double* out);

// dot_row for six instants at once (the instants of one phase that share the row w): instant k
// reads x + k * gap and writes out + k * out_gap, with the arithmetic of dot_row, operation for
// operation. Each weight is loaded once for the six.
void dot_row6(const double* w, const double* x, std::ptrdiff_t gap, int nd, int nch, double* out,
              std::ptrdiff_t out_gap);

// dot_row6 for two channels with every load a whole 64-byte line: x and gap are multiples of
// eight doubles from one (stream frames from a line), w a row of pair_row on one, `groups` lines
// of four frames a sum. Instant k reads x + k * gap and writes out + k * out_gap. The values are
// dot_row's for the instant's 2 nstep0 frames (nstep0 even: no tail), bit for bit:
// - Lane 2f + c of a sum takes channel c of the frames at f of a line, f = 0 .. 3, in order, and
//   the channels' sums are (f0 + f2) + (f1 + f3). A sum that starts one to three frames after x
//   (the row's first weights 0) has dot_row's frames turned by as many places, which only swaps
//   the operands of those additions.
// - The products with weight 0 (the frames before the instant's own and after its last, up to
//   the line's end) add a zero to a sum that is not -0 and change no sum, the stream being
//   finite.
void dot_six_paired(const double* w, const double* x, std::ptrdiff_t gap, int groups, double* out,
                    std::ptrdiff_t out_gap);

// One row of dot_six_paired's table: row holds the weights of an instant's 2 nstep0 frames
// (nstep0 even), one per frame; shift (0 .. 3) puts as many weights 0 in front of them. Writes
// paired_row_doubles(nstep0, pad) doubles to out: pad weights 0, the nstep0 / 2 + 1 lines of
// the sum (from out + pad), pad weights 0. With pad = kPairedPad, a line of 0 on either side,
// a sum of whole lines may also start a line before its own or end a line after it.
void pair_row(const double* row, int nstep0, int shift, double* out, int pad = 0);
constexpr int kPairedPad = 4;
inline long long paired_row_doubles(int nstep0, int pad = 0) { return 4LL * (nstep0 / 2 + 1) + 2LL * pad; }

}  // namespace tavo::sinc_kernels
