// Cost of one overlap-add block in the shipped configuration (11025 Hz input taken to 44100 Hz:
// mode 3, sinc range 500, 100 dB, pass band 0.9), stereo and mono, and in the precise mode 3.
// The counter "s_per_10min" projects the engine's share of converting ten minutes of 11025 Hz
// input (3230 blocks; 8613 of the precise mode's).
// Compare with `sox -D in.wav -r 44100 out.wav` on such a file, run alongside. The threaded
// case filters the 32 blocks of a long read per call on a pool of 1 to 8 threads.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "dsp/TFFT4_class.h"
#include "platform/WorkerPool.h"

namespace {

// The precise mode 3 (the command line's default) with the command line's low-pass: flat to
// 20 kHz at 44.1 kHz, stopped from the input's Nyquist frequency at 175 dB; 768 new frames a
// block.
std::unique_ptr<tavo::TFFT4_class> make_engine(int mode, bool precise) {
  constexpr double band = 20000.0 / 44100.0;
  if (precise) {
    return std::make_unique<tavo::TFFT4_class>(500, static_cast<float>(0.5 * (band + 0.5)), 175.0f,
                                               static_cast<float>(0.5 - band), mode, 1, tavo::RunLog{}, true);
  }
  return std::make_unique<tavo::TFFT4_class>(500, 0.45f, 100.0f, 0.05f, mode, 1);
}

void run_blocks(benchmark::State& state, int mode, int nch, bool precise = false) {
  const std::unique_ptr<tavo::TFFT4_class> made = make_engine(mode, precise);
  tavo::TFFT4_class& engine = *made;
  const int half = engine.get_hop();
  const int pre = engine.get_nstep_default0() - 1;
  std::vector<double> in(static_cast<std::size_t>(pre + half) * nch);
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> dist(-20000.0, 20000.0);
  for (auto& v : in) v = dist(gen);
  std::vector<double> out(static_cast<std::size_t>(engine.get_n_phase()) * half * nch);
  engine.f_fft_overlap_add(in.data(), out.data(), nch, -1);
  for (auto _ : state) {
    engine.f_fft_overlap_add(in.data(), out.data(), nch, 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double blocks_10min = 600.0 * 11025.0 / half;
  state.counters["frames_in_per_s"] =
      benchmark::Counter(static_cast<double>(half), benchmark::Counter::kIsIterationInvariantRate);
  // elapsed / (iterations / blocks_10min): seconds for the blocks of ten minutes of input.
  state.counters["s_per_10min"] = benchmark::Counter(static_cast<double>(state.iterations()) / blocks_10min,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arg: threads. 32 blocks a call, as the pass reads with 8 threads.
void BM_Mode3StereoThreads(benchmark::State& state) {
  constexpr int kBlocks = 32;
  constexpr int nch = 2;
  tavo::TFFT4_class engine(500, 0.45f, 100.0f, 0.05f, 3, 1);
  const auto threads = static_cast<int>(state.range(0));
  std::unique_ptr<tavo::WorkerPool> pool;
  if (threads > 1) pool = std::make_unique<tavo::WorkerPool>(threads);
  engine.set_pool(pool.get());
  const int half = engine.get_hop();
  const int pre = engine.get_nstep_default0() - 1;
  std::vector<double> in(static_cast<std::size_t>(pre + kBlocks * half) * nch);
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> dist(-20000.0, 20000.0);
  for (auto& v : in) v = dist(gen);
  std::vector<double> out(static_cast<std::size_t>(engine.get_n_phase()) * half * nch * kBlocks);
  engine.f_fft_overlap_add(in.data(), out.data(), nch, -1, kBlocks);
  for (auto _ : state) {
    engine.f_fft_overlap_add(in.data(), out.data(), nch, 1, kBlocks);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double calls_10min = 600.0 * 11025.0 / half / kBlocks;
  state.counters["s_per_10min"] = benchmark::Counter(static_cast<double>(state.iterations()) / calls_10min,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Mode3Stereo(benchmark::State& state) { run_blocks(state, 3, 2); }
void BM_Mode3Mono(benchmark::State& state) { run_blocks(state, 3, 1); }
void BM_Mode3StereoPrecise(benchmark::State& state) { run_blocks(state, 3, 2, true); }

void BM_Mode3Construct(benchmark::State& state) {
  for (auto _ : state) {
    tavo::TFFT4_class engine(500, 0.45f, 100.0f, 0.05f, 3, 1);
    benchmark::DoNotOptimize(engine.get_len0());
  }
}

}  // namespace

BENCHMARK(BM_Mode3Stereo)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mode3Mono)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mode3StereoPrecise)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mode3StereoThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Mode3Construct)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
