// The engines as streams: however the input is cut into calls, and on however many threads, a
// stream gives the same frames, exactly its engine's length of them, and a stream that hands its
// frames over covers each call's output exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/ChannelGroupStream.h"
#include "dsp/Fft2xStream.h"
#include "dsp/OverlapAddStream.h"
#include "dsp/SincStagesStream.h"
#include "dsp/SincStream.h"
#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "platform/WorkerPool.h"

namespace tavo {
namespace {

// An engine with its stream; the engine outlives the stream.
struct Rig {
  std::unique_ptr<TFFT2_class> fft2;
  std::unique_ptr<TFFT4_class> fft4;
  std::unique_ptr<FrameStream> stream;
  double ratio = 1.0;  ///< output frames per input frame
};

struct EngineCase {
  const char* name;
  std::function<Rig()> make;
};
void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

Rig fft2x(bool mono_out, bool precise = false) {
  Rig r;
  // N = 256 (precise 1024, the shortest block its kernel fits in): short inputs span blocks
  r.fft2 = std::make_unique<TFFT2_class>(precise ? 10 : 8, precise);
  r.stream = std::make_unique<Fft2xStream>(*r.fft2, mono_out);
  r.ratio = 2;
  return r;
}

Rig ola(int mode, int channels) {
  Rig r;
  r.fft4 = std::make_unique<TFFT4_class>(40, 0.45F, 100.0F, 0.05F, mode, 1);
  const int lag = mode == 1 ? r.fft4->get_com_order2() : 0;
  r.stream = std::make_unique<OverlapAddStream>(*r.fft4, channels, lag);
  r.ratio = mode == 4 ? 1 : 4;
  return r;
}

Rig sinc(int channels) {
  SincResampler::Setup s;
  s.in_rate = 44100;
  s.out_rate = 48000;
  s.channels = channels;
  s.half_width = 32;
  Rig r;
  auto stream = std::make_unique<SincStream>(std::make_unique<SincResampler>(s), 44100, 48000);
  stream->set_file_channels(channels);
  r.stream = std::move(stream);
  r.ratio = 48000.0 / 44100.0;
  return r;
}

// The precise sinc in two stages (44.1 -> 48 kHz): the FFT 2x stage's blocks (N = 4096) and a
// short sum from 88.2 kHz; short inputs end within the first block.
Rig sinc_stages(int channels) {
  SincResampler::Setup s;
  s.in_rate = 88200;
  s.out_rate = 48000;
  s.channels = channels;
  s.precise = true;
  s.lowpass = SincResampler::LowPass::Linear;
  s.precise_pass_hz = 20000.0;
  s.precise_stop_hz = 66150.0;
  Rig r;
  r.stream = std::make_unique<SincStagesStream>(std::make_unique<TFFT2_class>(12, true),
                                                std::make_unique<SincResampler>(s), 44100, 48000);
  r.ratio = 48000.0 / 44100.0;
  return r;
}

// The streams of one engine per group of `channels` channels: a pair as a stereo stream, a lone
// channel as a mono one (the FFT 2x's as two equal channels averaged, as a mono input goes).
Rig grouped(int channels, bool mix, const std::function<Rig(int count)>& one) {
  Rig r;
  r.stream = std::make_unique<ChannelGroupStream>(channels, mix, [&](int /*first*/, int count) {
    auto rig = std::make_shared<Rig>(one(count));
    r.ratio = rig->ratio;
    FrameStream* stream = rig->stream.release();
    return ChannelGroupStream::Group{rig, std::unique_ptr<FrameStream>(stream)};
  });
  return r;
}

const EngineCase kEngines[] = {
    {"Fft2xFiveChannels", [] { return grouped(5, false, [](int n) { return fft2x(n == 1); }); }},
    {"Fft2xEightChannelsMixed", [] { return grouped(8, true, [](int n) { return fft2x(n == 1, true); }); }},
    {"OlaMode1ThreeChannels", [] { return grouped(3, false, [](int n) { return ola(1, n); }); }},
    {"SincThreeChannels", [] { return grouped(3, false, [](int n) { return sinc(n); }); }},
    {"Fft2xStereo", [] { return fft2x(false); }},
    {"Fft2xMonoOut", [] { return fft2x(true); }},
    {"Fft2xPreciseMonoOut", [] { return fft2x(true, true); }},
    {"Fft2xPrecise", [] { return fft2x(false, true); }},
    {"OlaMode3Stereo", [] { return ola(3, 2); }},
    {"OlaMode1Mono", [] { return ola(1, 1); }},
    {"OlaMode4Stereo", [] { return ola(4, 2); }},
    {"SincStereo", [] { return sinc(2); }},
    {"SincStagesStereo", [] { return sinc_stages(2); }},
    {"SincStagesMono", [] { return sinc_stages(1); }},
    {"SincStagesThreeChannels", [] { return grouped(3, false, [](int n) { return sinc_stages(n); }); }},
};

std::vector<double> noise(std::size_t n, unsigned seed) {
  std::vector<double> v(n);
  for (double& x : v) {
    seed = seed * 1664525U + 1013904223U;
    x = static_cast<double>(static_cast<int>(seed >> 16) % 20001 - 10000);
  }
  return v;
}

// Feeds `frames` input frames in pieces of the given lengths (cycled), then finishes; returns
// every output frame in order, from `out` or as handed over.
std::vector<double> run(FrameStream& s, const std::vector<double>& in, const std::vector<long long>& pieces,
                        WorkerPool* pool = nullptr) {
  s.set_pool(pool);
  const int ich = s.in_channels(), och = s.out_channels();
  const long long frames = static_cast<long long>(in.size()) / ich;
  std::vector<double> result;
  std::vector<double> out;
  std::vector<char> seen;
  std::mutex lock;
  std::vector<double> call;
  const FrameStream::Take take = [&](long long at, const double* f, long long count) {
    const std::lock_guard<std::mutex> guard(lock);
    for (long long i = 0; i < count; ++i) {
      EXPECT_EQ(seen[static_cast<std::size_t>(at + i)], 0) << "frame " << at + i << " handed over twice";
      seen[static_cast<std::size_t>(at + i)] = 1;
    }
    std::copy(f, f + count * och, call.begin() + at * och);
  };
  auto collect = [&](long long n) {
    ASSERT_GE(n, 0);
    if (s.hands_over()) {
      EXPECT_EQ(std::count(seen.begin(), seen.begin() + n, 1), n) << "every frame of the call handed over";
      result.insert(result.end(), call.begin(), call.begin() + n * och);
    } else {
      result.insert(result.end(), out.begin(), out.begin() + n * och);
    }
  };
  auto prepare = [&](long long most) {
    out.assign(static_cast<std::size_t>(most * och) + 1, 0.0);
    call.assign(static_cast<std::size_t>(most * och) + 1, 0.0);
    seen.assign(static_cast<std::size_t>(most) + 1, 0);
  };
  long long at = 0;
  for (std::size_t k = 0; at < frames; ++k) {
    const long long n = std::min(pieces[k % pieces.size()], frames - at);
    std::copy(in.begin() + at * ich, in.begin() + (at + n) * ich, s.input(n));
    prepare(s.max_output(n));
    collect(s.process(n, out.data(), take));
    at += n;
  }
  prepare(s.max_finish());
  collect(s.finish(out.data(), take));
  return result;
}

class Streams : public ::testing::TestWithParam<EngineCase> {};

TEST_P(Streams, SameFramesForEveryCutAndThreadCountAndTheEnginesLength) {
  for (const long long frames : {1LL, 100LL, 255LL, 256LL, 1000LL, 5000LL}) {
    SCOPED_TRACE(frames);
    Rig whole = GetParam().make();
    const std::vector<double> in = noise(static_cast<std::size_t>(frames * whole.stream->in_channels()), 7);
    const std::vector<double> want = run(*whole.stream, in, {frames});
    const long long out_frames = static_cast<long long>(want.size()) / whole.stream->out_channels();
    EXPECT_EQ(out_frames, static_cast<long long>(frames * whole.ratio + 0.5)) << "the engine's length";

    Rig cut = GetParam().make();
    EXPECT_TRUE(run(*cut.stream, in, {1, 7, 300, 2, 1000}) == want) << "cut into uneven calls";
    WorkerPool pool(4);
    Rig pooled = GetParam().make();
    EXPECT_TRUE(run(*pooled.stream, in, {700}, &pool) == want) << "on four threads";
    // Whole calls: the threads share each call in many runs, handed over as they end.
    Rig shared = GetParam().make();
    EXPECT_TRUE(run(*shared.stream, in, {frames}, &pool) == want) << "on four threads, whole";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Streams, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// Mono calls long enough for their channels to be doubled on the threads, and their many blocks
// averaged back to one channel hop by hop there: the frames of one thread, in short calls.
TEST(Streams, LongMonoCallsSameOnEveryThreadCount) {
  const std::pair<const char*, std::function<Rig()>> engines[] = {
      {"SincStagesMono", [] { return sinc_stages(1); }},
      {"Fft2xPreciseMonoOut", [] { return fft2x(true, true); }},
  };
  for (const auto& [name, make] : engines) {
    SCOPED_TRACE(name);
    Rig one = make();
    const long long frames = 100000;
    const std::vector<double> in = noise(static_cast<std::size_t>(frames * one.stream->in_channels()), 5);
    const std::vector<double> want = run(*one.stream, in, {3000});
    for (int threads : {2, 8}) {
      SCOPED_TRACE(threads);
      WorkerPool pool(threads);
      Rig pooled = make();
      EXPECT_TRUE(run(*pooled.stream, in, {frames}, &pool) == want);
    }
  }
}

// The precise FFT 2x's mono output is the mean of the two channels its stereo stream makes, every
// frame of every hop, however the threads share the blocks.
TEST(Streams, PreciseFft2xMonoOutIsTheStereoStreamsMean) {
  const long long frames = 100000;
  const std::vector<double> in = noise(static_cast<std::size_t>(2 * frames), 3);
  Rig stereo = fft2x(false, true);
  const std::vector<double> both = run(*stereo.stream, in, {frames});
  std::vector<double> want(both.size() / 2);
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = (both[2 * i] + both[2 * i + 1]) * 0.5;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads);
    Rig mono = fft2x(true, true);
    EXPECT_TRUE(run(*mono.stream, in, {frames}, &pool) == want);
  }
}

// A stream of nothing gives nothing and calls no engine.
TEST(Streams, EmptyInputGivesNoFrames) {
  for (const EngineCase& e : kEngines) {
    SCOPED_TRACE(e.name);
    Rig r = e.make();
    EXPECT_TRUE(run(*r.stream, {}, {1}).empty());
  }
}

// Each pair of channels comes out as its engine's stereo stream makes it, a lone last channel as
// the mono stream does, and a mix is the mean of them all: whichever way the groups share the
// threads (one after another on four, each on a thread of its own on two).
TEST(ChannelGroups, EachPairAsItsStereoStreamALoneChannelAsMonoAMixTheirMean) {
  const int nch = 5;
  const long long frames = 3000;
  const std::vector<double> in = noise(static_cast<std::size_t>(frames * nch), 11);
  const std::pair<const char*, std::function<Rig(int)>> engines[] = {
      {"fft2x", [](int n) { return fft2x(n == 1); }},
      {"ola", [](int n) { return ola(3, n); }},
      {"sinc", [](int n) { return sinc(n); }},
  };
  for (const auto& [name, one] : engines) {
    SCOPED_TRACE(name);
    // Each group's channels alone through a stream of their own.
    std::vector<std::vector<double>> alone;
    for (int first = 0; first < nch; first += 2) {
      const int count = std::min(2, nch - first);
      Rig r = one(count);
      const int ich = r.stream->in_channels();
      std::vector<double> part(static_cast<std::size_t>(frames * ich));
      for (long long i = 0; i < frames; ++i)
        for (int c = 0; c < ich; ++c) part[i * ich + c] = in[i * nch + first + std::min(c, count - 1)];
      alone.push_back(run(*r.stream, part, {frames}));
    }
    const long long out_frames = static_cast<long long>(alone[0].size()) / 2;
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE(threads);
      WorkerPool pool(threads);
      Rig all = grouped(nch, false, one);
      const std::vector<double> got = run(*all.stream, in, {1000}, &pool);
      ASSERT_EQ(static_cast<long long>(got.size()), out_frames * nch);
      for (long long i = 0; i < out_frames; ++i) {
        for (int c = 0; c < nch; ++c) {
          const std::vector<double>& a = alone[static_cast<std::size_t>(c / 2)];
          const int count = c / 2 * 2 + 2 <= nch ? 2 : 1;
          ASSERT_EQ(got[i * nch + c], a[i * count + c % 2]) << "frame " << i << " channel " << c;
        }
      }
      Rig mixed = grouped(nch, true, one);
      const std::vector<double> mix = run(*mixed.stream, in, {1000}, &pool);
      ASSERT_EQ(static_cast<long long>(mix.size()), out_frames);
      for (long long i = 0; i < out_frames; ++i) {
        double sum = 0.0;
        for (int c = 0; c < nch; ++c) sum += got[i * nch + c];
        ASSERT_EQ(mix[i], sum / nch) << "frame " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tavo
