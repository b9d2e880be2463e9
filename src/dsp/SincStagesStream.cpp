// SincStagesStream: the 2x stage's output fed to the polyphase stage call by call.
#include "dsp/SincStagesStream.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "platform/WorkerPool.h"

namespace tavo {

namespace {

// The most input frames of silence the lead may take: a ratio whose period is longer is not
// made in stages.
constexpr long long kMaxLead = 1LL << 20;
// The fewest mono frames a thread doubles in a call: fewer are not worth a thread's wake-up.
constexpr long long kMinDoubling = 16384;

}  // namespace

SincStagesStream::SincStagesStream(std::unique_ptr<TFFT2_class> fft, std::unique_ptr<SincResampler> sinc,
                                   long long in_rate, long long out_rate)
    : fft_(std::move(fft)),
      doubler_(*fft_, sinc->channels() == 1),
      sinc_(std::move(sinc)),
      in_rate_(in_rate),
      out_rate_(out_rate),
      nch_(sinc_->channels()) {
  if (!fft_->is_precise()) throw std::invalid_argument("the 2x stage must be the precise one");
  // The lead is whole periods of the ratio 2 in / out = p / q (2 lead a multiple of p), so that the
  // sum stage's instants fall where they would without it, and covers the sums' reach before an
  // instant at the input's first frame.
  const long long g = std::gcd(2 * in_rate, out_rate);
  const long long p = 2 * in_rate / g;
  long long lead = p % 2 == 0 ? p / 2 : p;
  const long long reach = (sinc_->half_width() + sinc_->window_shift() + 2) / 2 + 2;
  if (lead < reach) lead *= (reach + lead - 1) / lead;
  if (lead > kMaxLead) throw std::invalid_argument("the ratio's period is too long for the sinc stages");
  lead_ = lead;
  lead_out_ = lead * out_rate / in_rate;
}

long long SincStagesStream::wanted(long long n) const {
  // As SincResampler::output_frames_for: n = a in + b.
  const long long a = n / in_rate_, b = n % in_rate_;
  return a * out_rate_ + (2 * b * out_rate_ + in_rate_) / (2 * in_rate_);
}

double* SincStagesStream::input(long long frames) {
  // Stereo frames go straight into the 2x stage's room, after the lead's silence; mono ones are
  // doubled into it by process.
  if (nch_ == 2) return doubler_.input((led_ ? 0 : lead_) + frames) + 2 * (led_ ? 0 : lead_);
  const auto need = static_cast<std::size_t>(frames);
  if (in_.size() < need) in_.resize(need);
  return in_.data();
}

long long SincStagesStream::max_output(long long frames) const {
  const long long pre = led_ ? 0 : lead_;
  return sinc_->max_output(doubler_.max_output(frames + pre));
}

long long SincStagesStream::max_finish() const { return done_ ? 0 : wanted(taken_) - given_; }

long long SincStagesStream::latency() const {
  return doubler_.latency() + (sinc_->half_width() - sinc_->window_shift() + 1) / 2 + 1;
}

void SincStagesStream::set_pool(WorkerPool* pool) {
  pool_ = pool != nullptr && pool->threads() > 1 ? pool : nullptr;
  doubler_.set_pool(pool);
  sinc_->set_pool(pool);
}

long long SincStagesStream::keep(double* out, long long count, long long cap, bool handed) {
  const long long first = std::max(made_, lead_out_);
  const long long last = std::min(made_ + count, cap);
  const long long kept = std::max(0LL, last - first);
  if (!handed && kept > 0 && first > made_)
    std::memmove(out, out + (first - made_) * nch_, static_cast<std::size_t>(kept * nch_) * sizeof(double));
  made_ += count;
  given_ += kept;
  return kept;
}

long long SincStagesStream::sum(const double* mid, long long doubled, double* out, long long cap, const Take* take,
                               long long base) {
  // The sum stage's runs in [lo, hi) of its output are the kept ones: each goes on as it is
  // written, on the thread that made it, at its place among the frames of the stream's call.
  const long long lo = std::max(made_, lead_out_) - made_;
  const long long hi = cap - made_;
  const SincResampler::Made made = [&](long long at, long long count) {
    const long long a = std::max(at, lo), b = std::min(at + count, hi);
    if (a < b) (*take)(base + a - lo, out + a * nch_, b - a);
  };
  const long long n = sinc_->process(mid, doubled, out, take ? &made : nullptr);
  if (n < 0) return -1;
  return keep(out, n, cap, take != nullptr);
}

long long SincStagesStream::run(long long frames, double* out, long long cap, const Take* take, long long base) {
  const int mid_ch = doubler_.out_channels();
  const long long most = doubler_.max_output(frames);
  // The 2x stage writes its frames where the sum stage keeps its stream, when it can: else into
  // mid_, from which the sum stage copies them.
  double* mid = sinc_->room(most);
  if (mid == nullptr) {
    const auto need = static_cast<std::size_t>(most * mid_ch);
    if (mid_.size() < need) mid_.resize(need);
    mid = mid_.data();
  }
  // The hops the 2x stage hands over, each into its place (they may come from several threads).
  const Take into_mid = [mid](long long at, const double* f, long long count) {
    if (f != mid + 2 * at) std::memcpy(mid + 2 * at, f, static_cast<std::size_t>(2 * count) * sizeof(double));
  };
  const long long doubled = doubler_.process(frames, mid, into_mid);
  if (doubled < 0) return -1;
  return sum(mid, doubled, out, cap, take, base);
}

long long SincStagesStream::process(long long frames, double* out, const Take& take) {
  if (done_ || frames <= 0) return 0;
  // The lead's silence first, then the frames (a mono frame goes as two equal channels; stereo
  // ones are in place already, see input).
  const long long pre = led_ ? 0 : lead_;
  double* d = doubler_.input(pre + frames);
  std::fill(d, d + 2 * pre, 0.0);
  if (nch_ == 1) {
    // A long call is doubled on the pool's threads: on the caller's alone it holds up the round
    // of blocks that follows.
    double* to = d + 2 * pre;
    const double* from = in_.data();
    const auto twice = [to, from](long long a, long long b) {
      for (long long i = a; i < b; ++i) to[2 * i] = to[2 * i + 1] = from[i];
    };
    const long long pieces = pool_ ? std::min<long long>(pool_->threads(), frames / kMinDoubling) : 1;
    if (pieces < 2) {
      twice(0, frames);
    } else {
      pool_->for_each(static_cast<std::size_t>(pieces), [&](std::size_t k) {
        const auto p = static_cast<long long>(k);
        twice(frames * p / pieces, frames * (p + 1) / pieces);
      });
    }
  }
  led_ = true;
  taken_ += frames;
  return run(pre + frames, out, lead_out_ + wanted(taken_), take ? &take : nullptr, 0);
}

long long SincStagesStream::finish(double* out, const Take& take) {
  if (done_) return 0;
  done_ = true;
  const long long cap = lead_out_ + wanted(taken_);
  // The silence after the input (and the lead, for a stream that had no frames), then the 2x
  // stage's end, then the sum stage's; each stage's frames past the output's end are dropped.
  const long long pre = led_ ? 0 : lead_;
  double* d = doubler_.input(pre + lead_);
  std::fill(d, d + 2 * (pre + lead_), 0.0);
  led_ = true;
  long long kept = 0;
  // Handed over, each part's frames go on from the start of fin_; else they gather there.
  const Take* to = take ? &take : nullptr;
  auto room = [&](long long frames) {
    const long long at = to ? 0 : kept;
    const auto need = static_cast<std::size_t>((at + frames) * nch_);
    if (fin_.size() < need) fin_.resize(need);
    return fin_.data() + at * nch_;
  };
  const long long from_pad = run(pre + lead_, room(sinc_->max_output(doubler_.max_output(pre + lead_))), cap, to, kept);
  if (from_pad < 0) return -1;
  kept += from_pad;
  do {
    const int mid_ch = doubler_.out_channels();
    const auto need = static_cast<std::size_t>(doubler_.max_finish() * mid_ch);
    if (mid_.size() < need) mid_.resize(need);
    double* mid = mid_.data();
    const Take into_mid = [mid](long long at, const double* f, long long count) {
      if (f != mid + 2 * at) std::memcpy(mid + 2 * at, f, static_cast<std::size_t>(2 * count) * sizeof(double));
    };
    const long long doubled = doubler_.finish(mid, into_mid);
    if (doubled < 0) return -1;
    const long long more = sum(mid, doubled, room(sinc_->max_output(doubled)), cap, to, kept);
    if (more < 0) return -1;
    kept += more;
  } while (doubler_.finishing());
  do {
    double* at = room(sinc_->max_finish());
    const long long lo = std::max(made_, lead_out_) - made_, hi = cap - made_, base = kept;
    const SincResampler::Made made = [&](long long from, long long count) {
      const long long a = std::max(from, lo), b = std::min(from + count, hi);
      if (a < b) take(base + a - lo, at + a * nch_, b - a);
    };
    const long long n = sinc_->finish(at, to ? &made : nullptr);
    if (n < 0) return -1;
    kept += keep(at, n, cap, to != nullptr);
  } while (sinc_->finish_due());
  if (!to && kept > 0) std::memcpy(out, fin_.data(), static_cast<std::size_t>(kept * nch_) * sizeof(double));
  return kept;
}

}  // namespace tavo
