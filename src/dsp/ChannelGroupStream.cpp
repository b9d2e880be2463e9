// ChannelGroupStream: the channels in pairs through streams of their own, interleaved again.
#include "dsp/ChannelGroupStream.h"

#include <algorithm>
#include <stdexcept>

#include "platform/WorkerPool.h"

namespace tavo {

// The count is raised to at least 1, so there is a first group for first() to use. Five channels
// make groups (0, 2), (2, 2) and (4, 1).
ChannelGroupStream::ChannelGroupStream(int channels, bool mix_to_one, const MakeGroup& make)
    : nch_(std::max(channels, 1)), mix_(mix_to_one) {
  for (int first = 0; first < nch_; first += 2) {
    const int count = std::min(2, nch_ - first);
    Group g = make(first, count);
    const FrameStream* s = g.stream.get();
    // A stream must give out exactly its group's channels, as the interleaving steps through its
    // frames by that count; only a single channel may go in as two.
    if (s == nullptr || s->out_channels() != count || !(s->in_channels() == count || (count == 1 && s->in_channels() == 2)))
      throw std::invalid_argument("a channel group's stream does not carry its channels");
    groups_.push_back(std::move(g));
    first_channel_.push_back(first);
  }
  made_.assign(groups_.size(), 0);
  held_.resize(groups_.size());
  held_frames_.assign(groups_.size(), 0);
  scratch_.resize(1);
}

double* ChannelGroupStream::input(long long frames) {
  const auto need = static_cast<std::size_t>(frames * nch_);
  // The buffer only grows, so a smaller request reuses the room of a larger one.
  if (in_.size() < need) in_.resize(need);
  return in_.data();
}

// Converts the first group's read into samples and divides them among the channels: 16384 stereo
// frames are 32768 samples, or 5461 frames of six channels. At least one frame is asked for, so
// that reading goes on.
long long ChannelGroupStream::read_frames(int scale, bool first_read) const {
  const long long pair = first().read_frames(scale, first_read) * first().out_channels();
  return std::max(1LL, pair / nch_);
}

void ChannelGroupStream::set_pool(WorkerPool* pool) {
  pool_ = pool;
  // Enough threads for every group: each group on a thread of its own; fewer, each group's own
  // work shared among them, one group after another.
  groups_at_once_ = pool != nullptr && pool->threads() > 1 && groups() >= pool->threads();
  // Groups that run at once get no pool, since their calls already occupy its threads.
  for (Group& g : groups_) g.stream->set_pool(groups_at_once_ ? nullptr : pool);
  scratch_.resize(groups_at_once_ ? static_cast<std::size_t>(pool->threads()) : 1);
}

// A call gives out the smallest group's count, so the largest bound is enough room. Held frames
// count too, as they may go out with the new ones.
long long ChannelGroupStream::max_output(long long frames) const {
  long long most = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g)
    most = std::max(most, held_frames_[g] + groups_[g].stream->max_output(frames));
  return most;
}

long long ChannelGroupStream::max_finish() const {
  long long most = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g)
    most = std::max(most, held_frames_[g] + groups_[g].stream->max_finish());
  return most;
}

long long ChannelGroupStream::latency() const {
  long long most = 0;
  for (const Group& g : groups_) most = std::max(most, g.stream->latency());
  return most;
}

bool ChannelGroupStream::finishing() const {
  return std::any_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.stream->finishing(); });
}

long long ChannelGroupStream::call_group(int g, long long frames, std::vector<double>& scratch) {
  const auto gi = static_cast<std::size_t>(g);
  FrameStream& s = *groups_[gi].stream;
  const int from = first_channel_[gi];
  const int count = s.out_channels();
  // A negative count means finish, which takes no input.
  if (frames >= 0) {
    // The group's channels, a mono one twice where its stream takes two.
    const int ich = s.in_channels();
    double* in = s.input(frames);
    for (long long i = 0; i < frames; ++i) {
      const double* f = in_.data() + i * nch_ + from;
      for (int c = 0; c < ich; ++c) in[i * ich + c] = f[c < count ? c : 0];
    }
  }
  const long long most = frames < 0 ? s.max_finish() : s.max_output(frames);
  if (scratch.size() < static_cast<std::size_t>(most * count)) scratch.resize(static_cast<std::size_t>(most * count));
  std::vector<double>& held = held_[gi];
  const long long before = held_frames_[gi];
  // Room for the whole call is made before the stream runs: keep may be called from several
  // threads at once, and a resize there would move the data under the others.
  if (held.size() < static_cast<std::size_t>((before + most) * count))
    held.resize(static_cast<std::size_t>((before + most) * count));
  const Take keep = [&](long long at, const double* f, long long n) {
    std::copy_n(f, n * count, held.data() + (before + at) * count);
  };
  const long long n = frames < 0 ? s.finish(scratch.data(), keep) : s.process(frames, scratch.data(), keep);
  // A stream that hands over has already passed its frames to keep; for the others they are copied
  // from scratch here.
  if (n > 0 && !s.hands_over()) keep(0, scratch.data(), n);
  if (n > 0) held_frames_[gi] += n;
  return n;
}

long long ChannelGroupStream::call(long long frames, double* out) {
  if (groups_at_once_) {
    pool_->for_each_on(groups_.size(), [&](std::size_t g, int thread) {
      made_[g] = call_group(static_cast<int>(g), frames, scratch_[static_cast<std::size_t>(thread)]);
    });
  } else {
    for (int g = 0; g < groups(); ++g) made_[static_cast<std::size_t>(g)] = call_group(g, frames, scratch_[0]);
  }
  // One refused group fails the call before anything is written to out.
  if (std::any_of(made_.begin(), made_.end(), [](long long m) { return m < 0; })) return -1;
  // The frames every group has; at the very end all have the same.
  const long long n = *std::min_element(held_frames_.begin(), held_frames_.end());
  // Once no group is still finishing, unequal counts would leave frames without their partners in
  // the other groups, so the call fails.
  if (frames < 0 && !finishing() &&
      std::any_of(held_frames_.begin(), held_frames_.end(), [n](long long h) { return h != n; }))
    return -1;
  // Frames [a, b) of every group into out, in pieces of frames shared among the threads (each
  // piece writes whole frames of its own).
  auto interleave = [&](long long a, long long b) {
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      const int from = first_channel_[g];
      const int count = groups_[g].stream->out_channels();
      const double* h = held_[g].data();
      if (!mix_) {
        for (long long i = a; i < b; ++i)
          for (int c = 0; c < count; ++c) out[i * nch_ + from + c] = h[i * count + c];
      } else {
        // The mean of the channels, summed in their order.
        for (long long i = a; i < b; ++i) {
          // out[i] carries the running sum from group to group, so the groups must go in order,
          // and only the last one divides. Channels 3, 6 and 9 leave 9 after the pair, then 18 / 3
          // = 6.
          double sum = g == 0 ? 0.0 : out[i];
          for (int c = 0; c < count; ++c) sum += h[i * count + c];
          out[i] = g + 1 == groups_.size() ? sum / nch_ : sum;
        }
      }
    }
  };
  constexpr long long kPieceFrames = 8192;
  // Below 16384 frames this gives at most one piece, done on the calling thread; 20000 frames on
  // eight threads make two pieces of 10000.
  const long long pieces = pool_ == nullptr ? 1 : std::min<long long>(pool_->threads(), n / kPieceFrames);
  if (pieces > 1) {
    pool_->for_each(static_cast<std::size_t>(pieces), [&](std::size_t p) {
      const auto k = static_cast<long long>(p);
      interleave(k * n / pieces, (k + 1) * n / pieces);
    });
  } else {
    interleave(0, n);
  }
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const int count = groups_[g].stream->out_channels();
    const long long rest = held_frames_[g] - n;
    // Moves the frames a group is ahead by to the front, where the next call appends: with 500 and
    // 380 held, 380 go out and 120 stay.
    std::copy_n(held_[g].data() + n * count, rest * count, held_[g].data());
    held_frames_[g] = rest;
  }
  return n;
}

long long ChannelGroupStream::process(long long frames, double* out, const Take& /*take*/) {
  return call(frames, out);
}

long long ChannelGroupStream::finish(double* out, const Take& /*take*/) { return call(-1, out); }

}  // namespace tavo
