// The C API (include/tavo/tavo.h) over the engines' one stream interface: a tavo_config becomes a
// configured FrameStream (job/EngineDesign.h), whose calls this file cuts into reads, feeding
// the samples in at the engines' scale (one 16-bit step is 1.0) and writing them out at the
// caller's.
#include "tavo/tavo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "dsp/ChannelGroupStream.h"
#include "dsp/FrameStream.h"
#include "job/EngineDesign.h"
#include "platform/WorkerPool.h"

namespace {

using tavo::FrameStream;

constexpr double kScale = 32768.0;  // full scale in 16-bit steps
// Upper end for tavo_config::threads; 0 is accepted too and left to WorkerPool::threads_for to
// turn into a count.
constexpr int kMaxThreads = 64;

// One text per thread, so a failure on one thread does not replace what another is about to read.
// A call that succeeds does not clear it, so the text means something only after a failing code.
thread_local std::string last_error;

int fail(int code, std::string why) {
  last_error = std::move(why);
  return code;
}

// The samples of one form at the boundary: into the engines' scale and back. Float and double
// are coded as the job decodes and encodes its float files, so that both give the same values.
struct FloatForm {
  using T = float;
  // A NaN or an infinity enters as silence, since it would spread through the filters to
  // neighbouring samples. 0.5 becomes 16384; the product is taken in double, where no finite float
  // can overflow.
  static double in(float f) { return std::isfinite(f) ? static_cast<double>(f) * kScale : 0.0; }
  // Samples past full scale are not clipped: 40000 goes out as about 1.22. Only what a float
  // cannot hold is held to its largest value, because converting a double outside that range is
  // undefined.
  static float out(double y) {
    constexpr float kMax = std::numeric_limits<float>::max();
    const double s = y * (1.0 / kScale);
    if (!std::isfinite(y)) return 0.0F;
    if (s > kMax || s < -kMax) return s > 0.0 ? kMax : -kMax;
    return static_cast<float>(s);
  }
};
struct DoubleForm {
  using T = double;
  // The test is on the product, not on d: a finite 1e305 times 32768 overflows to infinity, and it
  // too must enter as 0.
  static double in(double d) {
    const double x = d * kScale;
    return std::isfinite(x) ? x : 0.0;
  }
  static double out(double y) { return std::isfinite(y) ? y * (1.0 / kScale) : 0.0; }
};
struct Int16Form {
  using T = std::int16_t;
  static double in(std::int16_t v) { return static_cast<double>(v); }
  // Rounds halves away from zero (2.5 to 3, -2.5 to -3), then clamps: 32767.6 rounds to 32768 and
  // is written as 32767. The NaN is taken out first because clamp would pass it on to an undefined
  // cast; infinities end at the limits.
  static std::int16_t out(double y) {
    if (y != y) return -32768;  // as the job's encoder writes a NaN
    const double r = std::round(y);
    return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
  }
};

}  // namespace

// The state of one stream between API calls. taken and given run over the stream's whole life and
// fix how much output is still owed; finished and broken are set once and never reset, so a new
// stream needs a new resampler.
struct tavo_resampler {
  tavo::StreamRequest request;
  tavo::ChannelGroupStream::Group stream;  // the stream and its engines
  // Null when one thread does the work. The stream gets only a raw pointer to it, so the pool is
  // owned here.
  std::unique_ptr<tavo::WorkerPool> pool;
  int scale = 1;           // reads `scale` times the one-thread read, as the job's pass takes them
  long long taken = 0;     // input frames taken
  long long given = 0;     // output frames given out
  bool finished = false;
  bool broken = false;     // an engine refused a call
  // Scratch for the output of one engine call, at the engines' scale; it grows in call() and is
  // kept, so that later calls of the same size allocate nothing.
  std::vector<double> work;

  FrameStream& s() { return *stream.stream; }
  // What the whole stream owes after `more` further input frames, less what was given. If 1000
  // input frames make 2000 and 1800 went out, due(0) is 200: the frames the engine still holds
  // back are included.
  long long due(long long more) const { return tavo::request_output_frames(request, taken + more) - given; }
};

namespace {

// Streams are counted in 64 bits: a stream whose input or output would pass 2^62 frames is more
// than any buffer holds.
constexpr long long kMostFrames = 1LL << 62;
// The size is compared before it is cast, so a huge size_t cannot turn negative, and taken never
// passes 2^62, so the subtraction cannot either. The output is bounded by dividing, as n *
// out_rate could overflow: from 1 Hz to 4 Hz, n must stay below 2^60. The rates must be at least
// 1, which check_config sees to.
bool countable(const tavo::StreamRequest& s, long long taken, std::size_t more) {
  if (more > static_cast<std::size_t>(kMostFrames - taken)) return false;
  const long long n = taken + static_cast<long long>(more);
  return n / s.in_rate < kMostFrames / s.out_rate;
}

}  // namespace

namespace {

// Turns a config into the request the engines are designed from. The plain ranges are tested
// first, each with its own code; only then is request_refusal asked whether an engine can make the
// conversion. `out` is meaningful only with TAVO_OK.
int check_config(const tavo_config* config, tavo::StreamRequest& out) {
  if (config == nullptr) return fail(TAVO_ERR_NULL, "the tavo_config is a null pointer");
  if (config->in_rate < 1 || config->out_rate < 1)
    return fail(TAVO_ERR_RATE, "the rates must be 1 to 2147483647 Hz, not " + std::to_string(config->in_rate) +
                                   " Hz to " + std::to_string(config->out_rate) + " Hz");
  if (config->channels < 1 || config->channels > tavo::kStreamMaxChannels)
    return fail(TAVO_ERR_CHANNELS, std::to_string(config->channels) + " channels; a resampler takes 1 to " +
                                       std::to_string(tavo::kStreamMaxChannels));
  // Relies on AUTO being the lowest engine number and SINC the highest. An engine added to the API
  // needs this range and the mapping below changed together, or it is refused here or quietly
  // becomes ByRate.
  if (config->engine < TAVO_ENGINE_AUTO || config->engine > TAVO_ENGINE_SINC)
    return fail(TAVO_ERR_CONFIG,
                "no engine " + std::to_string(config->engine) + " (TAVO_ENGINE_AUTO, _FFT2X, _OLA4X or _SINC)");
  if (config->quality != TAVO_PRECISE && config->quality != TAVO_CLASSIC)
    return fail(TAVO_ERR_CONFIG, "no quality " + std::to_string(config->quality) + " (TAVO_PRECISE or TAVO_CLASSIC)");
  if (config->threads < 0 || config->threads > kMaxThreads)
    return fail(TAVO_ERR_CONFIG, std::to_string(config->threads) + " threads; a resampler takes 0 (the machine's) to " +
                                     std::to_string(kMaxThreads));
  out.in_rate = config->in_rate;
  out.out_rate = config->out_rate;
  out.channels = config->channels;
  out.engine = config->engine == TAVO_ENGINE_FFT2X   ? tavo::StreamRequest::Use::Fft2x
               : config->engine == TAVO_ENGINE_OLA4X ? tavo::StreamRequest::Use::OverlapAdd
               : config->engine == TAVO_ENGINE_SINC  ? tavo::StreamRequest::Use::Sinc
                                                     : tavo::StreamRequest::Use::ByRate;
  out.precise = config->quality == TAVO_PRECISE;
  out.min_phase = config->min_phase != 0;
  // The same for float, double and 16-bit callers: the form of the samples is chosen by each
  // process or finish call and is not known when the config is checked.
  out.out_bytes = 4;
  tavo::RequestFault what = tavo::RequestFault::None;
  std::string why = tavo::request_refusal(out, &what);
  // Unsupported leaves the switch for the common return below, which also catches a fault value
  // without a case of its own.
  switch (what) {
    case tavo::RequestFault::None: return TAVO_OK;
    case tavo::RequestFault::Rate: return fail(TAVO_ERR_RATE, why);
    case tavo::RequestFault::Channels: return fail(TAVO_ERR_CHANNELS, why);
    case tavo::RequestFault::Engine: return fail(TAVO_ERR_CONFIG, why);
    case tavo::RequestFault::Unsupported: break;
  }
  return fail(TAVO_ERR_UNSUPPORTED, why);
}

// Output frames [at, at + count) of a call, from the engine's doubles to the caller's samples.
template <class Form>
void put(const double* frames, long long count, int channels, typename Form::T* out) {
  const long long n = count * channels;
  for (long long i = 0; i < n; ++i) out[i] = Form::out(frames[i]);
}

// One stream call: `frames` frames already at input() (or the finish when negative), its output
// written to out (room for `room` frames). The frames written, or -1 when the engine refused
// or would have written beyond the room.
template <class Form>
long long call(tavo_resampler& r, long long frames, typename Form::T* out, long long room) {
  FrameStream& s = r.s();
  const int och = s.out_channels();
  // The stream's own bound for this single call, which sizes the scratch; `room` is the caller's
  // limit and is checked separately.
  const long long most = frames < 0 ? s.max_finish() : s.max_output(frames);
  // A stream that hands its frames over may still use `out` as room of its own.
  if (r.work.size() < static_cast<std::size_t>(most * och))
    r.work.resize(static_cast<std::size_t>(most * och));
  // A take cannot return a failure, so an overrun is noted here and becomes -1 after the call.
  // Atomic, so that takes on several threads may set it.
  std::atomic<bool> beyond{false};
  const FrameStream::Take take = [&](long long at, const double* f, long long count) {
    // `at` counts from the start of this call's output. With room for 100, a block of 20 at 90 is
    // dropped whole, since 20 > 10; comparing with room - at avoids the overflow at + count could
    // have.
    if (at < 0 || count > room - at) {
      beyond = true;
      return;
    }
    put<Form>(f, count, och, out + at * och);
  };
  const long long n = frames < 0 ? s.finish(r.work.data(), take) : s.process(frames, r.work.data(), take);
  // Must come before the copy below, which trusts n and would otherwise write past the caller's
  // buffer.
  if (n < 0 || n > room || beyond) return -1;
  // A stream that hands over has already written its frames through take; any other has left them
  // at the start of work.
  if (!s.hands_over()) put<Form>(r.work.data(), n, och, out);
  return n;
}

// For failures in the middle of a call: the engine may have used input that the counts do not
// show, so there is no state to resume from. Later process and finish calls stop at the flag
// before they reach the engine.
int broken(tavo_resampler& r, const std::string& why) {
  r.broken = true;
  return fail(TAVO_ERR_ENGINE, why + "; the resampler cannot be used further");
}

// Runs the engine's calls of one API call: what they throw leaves the resampler unusable.
template <class Calls>
int guarded(tavo_resampler& r, Calls calls) {
  // The API is called from C, so an exception must end here. bad_alloc is caught before its base
  // class to keep a code of its own.
  try {
    return calls();
  } catch (const std::bad_alloc&) {
    r.broken = true;
    return fail(TAVO_ERR_MEMORY, "not enough memory for the conversion buffers; the resampler cannot be used further");
  } catch (const std::exception& e) {
    return broken(r, e.what());
  }
}

// Every refusal up to the capacity test happens before the engine is touched, so the caller can
// repeat the same call, say with a larger buffer, and lose nothing. After that a failure breaks
// the resampler.
template <class Form>
int process(tavo_resampler* r, const typename Form::T* in, std::size_t in_frames, typename Form::T* out,
            std::size_t out_capacity, std::size_t* out_frames) {
  // Null samples are allowed where their count is 0, so a call with no input and no room is valid
  // if nothing is due.
  if (r == nullptr || out_frames == nullptr || (in == nullptr && in_frames > 0) ||
      (out == nullptr && out_capacity > 0))
    return fail(TAVO_ERR_NULL, "a null pointer where a resampler, samples or the frame count belong");
  *out_frames = 0;
  if (r->broken) return fail(TAVO_ERR_ENGINE, "the resampler's engine refused an earlier call");
  if (r->finished) return fail(TAVO_ERR_FINISHED, "the stream is finished: it takes no more input");
  // Comes before tavo_max_output, which answers such a stream with SIZE_MAX, a number of no use in
  // the message below.
  if (!countable(r->request, r->taken, in_frames))
    return fail(TAVO_ERR_OUTPUT_SPACE, std::to_string(in_frames) + " input frames would make a stream of more than 2^62 frames");
  // Everything due after this input, though the engine may give less now and keep the rest for
  // later calls or finish.
  const std::size_t need = tavo_max_output(r, in_frames);
  if (out_capacity < need)
    return fail(TAVO_ERR_OUTPUT_SPACE, "room for " + std::to_string(out_capacity) + " output frames; " +
                                           std::to_string(in_frames) + " input frames need " + std::to_string(need));
  FrameStream& s = r->s();
  const int ch = r->request.channels;
  const int ich = s.in_channels();
  const int och = s.out_channels();
  std::size_t done = 0;
  std::size_t written = 0;
  const int e = guarded(*r, [&]() -> int {
    while (done < in_frames) {
      // The stream names its read size, and its first read may differ; "first" means no input
      // taken yet in any call, not the first turn of this loop. If it asked for 4096 each time,
      // 10000 frames would go in as 4096, 4096 and 1808.
      const auto m = static_cast<long long>(
          std::min<std::size_t>(in_frames - done, static_cast<std::size_t>(s.read_frames(r->scale, r->taken == 0))));
      const typename Form::T* src = in + done * static_cast<std::size_t>(ch);
      // The stream's own input buffer, to be asked for before each call and filled with exactly
      // the m frames then processed.
      double* dst = s.input(m);
      if (ich == ch) {
        for (long long i = 0; i < m * ch; ++i) dst[i] = Form::in(src[i]);
      } else {  // a mono stream through an engine of two channels: the sample twice
        for (long long i = 0; i < m; ++i) dst[2 * i] = dst[2 * i + 1] = Form::in(src[i]);
      }
      // The caller's output is stepped in the stream's output channels, which need not be the
      // channels of its input.
      const long long n = call<Form>(*r, m, out + written * static_cast<std::size_t>(och),
                                     static_cast<long long>(out_capacity - written));
      if (n < 0) return broken(*r, "the engine refused a call");
      done += static_cast<std::size_t>(m);
      // Counted only once the engine has accepted the read; read_frames, due and countable all
      // depend on it.
      r->taken += m;
      written += static_cast<std::size_t>(n);
      r->given += n;
    }
    return TAVO_OK;
  });
  // *out_frames stays 0 here, even if earlier reads have already put samples into out.
  if (e != TAVO_OK) return e;
  *out_frames = written;
  return TAVO_OK;
}

// Draws out what the engine still holds. A second finish succeeds with 0 frames, so callers need
// not remember whether they have finished.
template <class Form>
int finish(tavo_resampler* r, typename Form::T* out, std::size_t out_capacity, std::size_t* out_frames) {
  if (r == nullptr || out_frames == nullptr || (out == nullptr && out_capacity > 0))
    return fail(TAVO_ERR_NULL, "a null pointer where a resampler, samples or the frame count belong");
  *out_frames = 0;
  if (r->broken) return fail(TAVO_ERR_ENGINE, "the resampler's engine refused an earlier call");
  if (r->finished) return TAVO_OK;
  // Has to be asked while finished is still false, as a finished stream is answered with 0.
  const std::size_t need = tavo_max_output(r, 0);
  if (out_capacity < need)
    return fail(TAVO_ERR_OUTPUT_SPACE, "room for " + std::to_string(out_capacity) + " output frames; finishing needs " +
                                           std::to_string(need));
  const int och = r->s().out_channels();
  std::size_t written = 0;
  const int e = guarded(*r, [&]() -> int {
    // Set only after the capacity test, so that a buffer found too small can be replaced and
    // finish called again.
    r->finished = true;
    // The engine may end in several pieces: at least one finish call is made, then more for as
    // long as the stream reports it is still finishing.
    for (bool more = true; more; more = r->s().finishing()) {
      const long long n = call<Form>(*r, -1, out + written * static_cast<std::size_t>(och),
                                     static_cast<long long>(out_capacity - written));
      if (n < 0) return broken(*r, "the engine refused to finish");
      written += static_cast<std::size_t>(n);
      r->given += n;
    }
    return TAVO_OK;
  });
  if (e != TAVO_OK) return e;
  // The promised length is what callers sized their buffers by, so a stream that ends even one
  // frame off is reported as a failure.
  if (r->given != tavo::request_output_frames(r->request, r->taken)) return broken(*r, "the engine gave a wrong length");
  *out_frames = written;
  return TAVO_OK;
}

// A whole conversion in one call: create, process, finish and destroy, with the two outputs laid
// end to end in out.
template <class Form>
int resample(const tavo_config* config, const typename Form::T* in, std::size_t n, typename Form::T* out,
             std::size_t out_capacity, std::size_t* out_frames) {
  if (out_frames == nullptr) return fail(TAVO_ERR_NULL, "the frame count is a null pointer");
  *out_frames = 0;
  tavo_resampler* r = nullptr;
  if (const int e = tavo_create(config, &r); e != TAVO_OK) return e;
  // Frees the resampler and its threads on each return below.
  const std::unique_ptr<tavo_resampler, void (*)(tavo_resampler*)> own(r, tavo_destroy);
  // The config has passed tavo_create, so 0 here is a true length and not a refusal. Testing the
  // total first means nothing is converted for a buffer that could not take the end.
  const std::size_t total = tavo_output_frames(config, n);
  if (out_capacity < total)
    return fail(TAVO_ERR_OUTPUT_SPACE, "room for " + std::to_string(out_capacity) + " output frames; " +
                                           std::to_string(n) + " input frames give " + std::to_string(total));
  std::size_t got = 0;
  if (const int e = process<Form>(r, in, n, out, out_capacity, &got); e != TAVO_OK) return e;
  const std::size_t och = static_cast<std::size_t>(r->s().out_channels());
  std::size_t rest = 0;
  // Continues where process stopped: with room for 2000 and 1800 given, finish gets the last 200.
  if (const int e = finish<Form>(r, out + got * och, out_capacity - got, &rest); e != TAVO_OK) return e;
  *out_frames = got + rest;
  return TAVO_OK;
}

}  // namespace

extern "C" {

const char* tavo_version(void) { return TAVO_VERSION_TEXT; }

// Fixed texts by code alone; the values that caused a failure are in tavo_last_error.
const char* tavo_error_message(int code) {
  switch (code) {
    case TAVO_OK: return "no error";
    case TAVO_ERR_NULL: return "a pointer argument is null";
    case TAVO_ERR_RATE: return "a sampling rate outside 1 to 2147483647 Hz";
    case TAVO_ERR_CHANNELS: return "a channel count outside 1 to 32";
    case TAVO_ERR_CONFIG:
      return "an engine, quality or thread count that does not exist, or an engine that cannot make the ratio";
    case TAVO_ERR_UNSUPPORTED: return "a conversion the engine cannot hold";
    case TAVO_ERR_MEMORY: return "not enough memory or threads";
    case TAVO_ERR_OUTPUT_SPACE: return "the output buffer is too small for the call";
    case TAVO_ERR_FINISHED: return "the stream is finished: it takes no more input";
    case TAVO_ERR_ENGINE: return "an engine refused a call";
    default: return "unknown error";
  }
}

// Points into this thread's own string, so the text must be copied before the thread's next call
// into the API.
const char* tavo_last_error(void) { return last_error.c_str(); }

// *out is null after any failure, so it can be passed to tavo_destroy either way.
int tavo_create(const tavo_config* config, tavo_resampler** out) {
  if (out == nullptr) return fail(TAVO_ERR_NULL, "the resampler's place is a null pointer");
  *out = nullptr;
  tavo::StreamRequest s;
  if (const int e = check_config(config, s); e != TAVO_OK) return e;
  try {
    // Owned here until the release below, so an exception from the design or the threads frees
    // what was built.
    auto r = std::make_unique<tavo_resampler>();
    r->request = s;
    r->stream = tavo::make_stream(s);
    const int threads = tavo::WorkerPool::threads_for(config->threads);
    if (threads > 1) {
      r->pool = std::make_unique<tavo::WorkerPool>(threads);
      r->s().set_pool(r->pool.get());
      // Larger reads give each thread about as much to do as a single thread would have per read.
      r->scale = threads;
    }
    *out = r.release();
    return TAVO_OK;
  } catch (const std::invalid_argument& e) {
    return fail(TAVO_ERR_UNSUPPORTED, e.what());
  } catch (const std::bad_alloc&) {
    return fail(TAVO_ERR_MEMORY, "not enough memory for the filters and buffers");
  } catch (const std::system_error& e) {
    return fail(TAVO_ERR_MEMORY, std::string("cannot start the threads: ") + e.what());
  } catch (const std::exception& e) {
    return fail(TAVO_ERR_ENGINE, e.what());
  }
}

void tavo_destroy(tavo_resampler* r) { delete r; }

size_t tavo_latency(const tavo_resampler* r) {
  return r == nullptr ? 0 : static_cast<size_t>(r->stream.stream->latency());
}

// The capacity a process call with n_in frames demands, or finish when n_in is 0. SIZE_MAX stands
// for a stream too long to count, which no buffer satisfies.
size_t tavo_max_output(const tavo_resampler* r, size_t n_in) {
  if (r == nullptr || r->finished) return 0;
  if (!countable(r->request, r->taken, n_in)) return SIZE_MAX;
  return static_cast<size_t>(r->due(static_cast<long long>(n_in)));
}

int tavo_process_float(tavo_resampler* r, const float* in, size_t in_frames, float* out, size_t out_capacity,
                       size_t* out_frames) {
  // The form matters only at the boundary, the stream itself running in doubles; the resampler
  // does not record which form an earlier call used.
  return process<FloatForm>(r, in, in_frames, out, out_capacity, out_frames);
}
int tavo_process_double(tavo_resampler* r, const double* in, size_t in_frames, double* out, size_t out_capacity,
                        size_t* out_frames) {
  return process<DoubleForm>(r, in, in_frames, out, out_capacity, out_frames);
}
int tavo_process_int16(tavo_resampler* r, const int16_t* in, size_t in_frames, int16_t* out, size_t out_capacity,
                       size_t* out_frames) {
  return process<Int16Form>(r, in, in_frames, out, out_capacity, out_frames);
}
int tavo_finish_float(tavo_resampler* r, float* out, size_t out_capacity, size_t* out_frames) {
  return finish<FloatForm>(r, out, out_capacity, out_frames);
}
int tavo_finish_double(tavo_resampler* r, double* out, size_t out_capacity, size_t* out_frames) {
  return finish<DoubleForm>(r, out, out_capacity, out_frames);
}
int tavo_finish_int16(tavo_resampler* r, int16_t* out, size_t out_capacity, size_t* out_frames) {
  return finish<Int16Form>(r, out, out_capacity, out_frames);
}

// Gives the length of a whole stream of n frames without building an engine. A refused config also
// gives 0, with no reason left behind; tavo_create reports it.
size_t tavo_output_frames(const tavo_config* config, size_t n) {
  tavo::StreamRequest s;
  const std::string kept = last_error;  // a query, not a failing call
  const int e = check_config(config, s);
  last_error = kept;
  if (e != TAVO_OK) return 0;
  return countable(s, 0, n) ? static_cast<size_t>(tavo::request_output_frames(s, static_cast<long long>(n))) : SIZE_MAX;
}

// n and out_capacity count frames, not samples: 1000 stereo frames are 2000 interleaved floats.
int tavo_resample_float(const tavo_config* config, const float* in, size_t n, float* out, size_t out_capacity,
                        size_t* out_frames) {
  return resample<FloatForm>(config, in, n, out, out_capacity, out_frames);
}
int tavo_resample_double(const tavo_config* config, const double* in, size_t n, double* out, size_t out_capacity,
                         size_t* out_frames) {
  return resample<DoubleForm>(config, in, n, out, out_capacity, out_frames);
}

}  // extern "C"
