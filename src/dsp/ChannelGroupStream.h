// ChannelGroupStream: a stream of any channel count through engines made for one or two
// channels. The channels go in pairs (0 and 1, 2 and 3, ...), each pair through a stream of its
// own exactly as a stereo stream goes, an odd last channel as a mono stream; their outputs are
// interleaved again, or averaged into one channel.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dsp/FrameStream.h"

namespace tavo {

/// Input: frames of `channels` doubles. Output: the same channels, or with `mix_to_one` one
/// channel, the mean of all (equal weights). Each group's stream takes the group's channels (a
/// mono group's stream may take them as two equal channels: its in_channels() says) and gives
/// out exactly the group's channels; the groups' streams are of one engine design, so that they
/// give the same length. A call gives out the frames every group has made; a group that is ahead
/// (a stereo stream may give out its frames in other steps than a mono one) keeps the rest for
/// the next call.
/// Threads: with a pool of at least as many threads as groups the groups run at once, each on
/// one thread; with fewer, one after another, each sharing its work among the pool. Either way
/// each group's frames are what its stream alone makes, so the output is the same for every
/// thread count.
class ChannelGroupStream : public FrameStream {
 public:
  /// One group's stream and the engine it runs on (kept alive with it, may be null).
  struct Group {
    std::shared_ptr<void> engine;
    std::unique_ptr<FrameStream> stream;  ///< destroyed before its engine
  };
  /// The group of channels [first, first + count), count 1 or 2.
  using MakeGroup = std::function<Group(int first, int count)>;

  /// Throws std::invalid_argument when a group's stream does not take or give its channels.
  ChannelGroupStream(int channels, bool mix_to_one, const MakeGroup& make);

  int in_channels() const override { return nch_; }
  int out_channels() const override { return mix_ ? 1 : nch_; }
  bool hands_over() const override { return false; }
  double* input(long long frames) override;
  long long max_output(long long frames) const override;
  long long max_finish() const override;
  long long latency() const override;
  /// The first pair's read, shared out among the channels: a read brings as many samples as a
  /// stereo stream's does.
  long long read_frames(int scale, bool first_read) const override;
  long long frames_taken() const override { return first().frames_taken(); }
  long long process(long long frames, double* out, const Take& take) override;
  long long finish(double* out, const Take& take) override;
  bool finishing() const override;
  void set_pool(WorkerPool* pool) override;

  int groups() const { return static_cast<int>(groups_.size()); }

 private:
  FrameStream& first() const { return *groups_.front().stream; }
  /// One call of every group: `frames` input frames, or the finish when negative. The frames
  /// given out, or -1.
  long long call(long long frames, double* out);
  /// Group g's call, its frames appended to its held ones, `scratch` the running thread's room
  /// for the stream's work. The frames it made, or -1.
  long long call_group(int g, long long frames, std::vector<double>& scratch);

  int nch_;
  bool mix_;
  std::vector<Group> groups_;
  std::vector<int> first_channel_;
  std::vector<double> in_;                    ///< the caller's input frames
  std::vector<std::vector<double>> held_;     ///< each group's frames not yet given out
  std::vector<long long> held_frames_;        ///< their count
  std::vector<long long> made_;               ///< each group's frames of a call
  std::vector<std::vector<double>> scratch_;  ///< one per group that runs at once
  WorkerPool* pool_ = nullptr;
  bool groups_at_once_ = false;
};

}  // namespace tavo
