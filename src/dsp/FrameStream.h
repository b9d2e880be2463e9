// FrameStream: one stream of frames through a rate converter, the shape every engine is driven
// in by the conversion pass: room for the next input frames, process, finish.
#pragma once

#include <functional>

namespace tavo {

class WorkerPool;

/// Samples (all channels) one read brings on one thread: the unit the streams size their reads by.
constexpr long long kReadSamples = 32768;

/// Contract:
/// - Buffers: the stream owns its input buffer (input()) and whatever it carries between calls;
///   the caller owns `out`, which holds at least max_output(frames) (max_finish()) frames. Frames
///   are interleaved doubles at the input's scale (16-bit steps).
/// - Delay: none. The output is aligned with the input (output frame ratio x m is input frame
///   m); whatever an engine lags by is taken out inside.
/// - Length: after finish() (its last call, see finishing()), exactly the engine's output length
///   for the frames taken has come out (twice, four times, once, or round(n x out / in) frames
///   for n in).
/// - Latency: a call gives out fewer frames than its input makes, by the input frames the stream
///   still holds back (latency(), at most); finish() gives them out.
/// - Hand-over: a stream whose hands_over() is true gives the frames of a call to `take` as soon
///   as they are final, in runs that cover [0, count) of the call's output exactly once: on the
///   thread that made them (with a pool, several at once and in any order; without one, in order
///   on the caller's thread). `out` then holds no frames the caller may read. Any other stream
///   writes its frames to `out` and calls no `take`.
/// - Values do not depend on how the input is cut into calls, nor on the threads.
class FrameStream {
 public:
  /// Output frames [at, at + count) of the current call, at `frames`, final; valid until take
  /// returns.
  using Take = std::function<void(long long at, const double* frames, long long count)>;

  virtual ~FrameStream() = default;

  /// Doubles per input frame the caller writes into input(), and per output frame.
  virtual int in_channels() const = 0;
  virtual int out_channels() const = 0;
  /// Whether the frames go to `take` (see above) instead of `out`.
  virtual bool hands_over() const = 0;
  /// Room for the next `frames` input frames; valid until the next call of process or finish.
  virtual double* input(long long frames) = 0;
  /// The room `out` must have for process(frames) and finish(), in output frames: at least the
  /// frames they give.
  virtual long long max_output(long long frames) const = 0;
  virtual long long max_finish() const = 0;
  /// Input frames taken whose output has not come out yet, at most.
  virtual long long latency() const = 0;
  /// Input frames one read should bring, for reads `scale` times kReadSamples long (more threads
  /// take longer reads, so that each has work); `first`: the stream's first read.
  virtual long long read_frames(int scale, bool first) const = 0;
  /// The stream's length in input frames as its engine counts it (for the log), after finish.
  virtual long long frames_taken() const = 0;
  /// Takes the `frames` frames written at input(); gives out the frames that are complete.
  /// Returns their count, or -1 when the engine refused the call (a fault of the stream's
  /// set-up, not of the input).
  virtual long long process(long long frames, double* out, const Take& take) = 0;
  /// Ends the stream: gives out the frames still due and returns their count (or -1, as above).
  /// A stream may give them over several calls, each within max_finish(): while finishing(),
  /// the caller calls finish again.
  virtual long long finish(double* out, const Take& take) = 0;
  /// After finish: frames are still due, for another finish call.
  virtual bool finishing() const { return false; }
  /// The calls from now on share their work among the pool's threads (nullptr: the caller's
  /// thread only). Not owned; must outlive the calls.
  virtual void set_pool(WorkerPool* pool) = 0;
};

}  // namespace tavo
