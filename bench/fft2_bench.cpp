// Time of the FFT 2x processor per chunk of 5 x 4096 stereo frames (the conversion pass's read
// with one thread), beside the plain per-channel transforms it replaces. 10 min at 44100 Hz is
// 26,460,000 frames, 1292 such chunks.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/TFFT2_class.h"
#include "platform/WorkerPool.h"

namespace {

constexpr int chunk_frames = 5 * 4096;

std::vector<double> noise_frames(int frames) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> dist(-32768.0, 32767.0);
  std::vector<double> v(2 * static_cast<size_t>(frames));
  for (double& s : v) s = dist(gen);
  return v;
}

// Arguments: the precise response (the same kernels, another table), and the threads the
// blocks are shared among. With more threads the conversion pass reads (threads + 1) / 2 times
// as much, as here, so that every thread has blocks.
void BM_overlap_2times_chunk(benchmark::State& state) {
  tavo::TFFT2_class fft2(12, state.range(0) != 0);
  const int threads = static_cast<int>(state.range(1));
  tavo::WorkerPool pool(threads);
  if (threads > 1) fft2.set_pool(&pool);
  const int frames = chunk_frames * (threads > 1 ? (threads + 1) / 2 : 1);
  const std::vector<double> in = noise_frames(frames);
  std::vector<double> out(2 * static_cast<size_t>(2 * frames + fft2.get_len2()));
  fft2.f_fft_overlap_2times(in.data(), out.data(), 2, frames, tavo::TFFT2_class::kFirstCall);
  for (auto _ : state) {
    benchmark::DoNotOptimize(fft2.f_fft_overlap_2times(in.data(), out.data(), 2, frames, tavo::TFFT2_class::kNextCall));
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_overlap_2times_chunk)
    ->ArgNames({"precise", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 8})
    ->Args({1, 8})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same chunk's transforms done the plain way: per channel and block one 4096-point forward
// and one 8192-point inverse with the bit-reversal passes (widening and joins left out).
void BM_plain_transforms_chunk(benchmark::State& state) {
  tavo::TFFT2_class fft2(12);
  const int n = fft2.get_len(), n2 = fft2.get_len2(), blocks = chunk_frames / (n / 2);
  const std::vector<double> in = noise_frames(chunk_frames);
  std::vector<double> work(2 * static_cast<size_t>(n2));
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) {
      for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < n; ++k) {
          const int j = (b * n / 2 + k) % chunk_frames;
          work[2 * k] = in[2 * j + c];
          work[2 * k + 1] = 0.0;
        }
        fft2.fft(12, work.data(), tavo::TFFT2_class::kForward);
        fft2.fft(13, work.data(), tavo::TFFT2_class::kInverse);
        benchmark::DoNotOptimize(work.data());
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_plain_transforms_chunk)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
