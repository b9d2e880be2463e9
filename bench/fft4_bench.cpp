// Cost of one overlap-add block in the shipped configuration (11025 Hz input taken to 44100 Hz:
// mode 3, sinc range 500, 100 dB, pass band 0.9), stereo and mono. The counter "s_per_10min"
// projects the engine's share of converting ten minutes of 11025 Hz input (3230 blocks).
// Compare with `sox -D in.wav -r 44100 out.wav` on such a file, run alongside.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/TFFT4_class.h"

namespace {

void run_blocks(benchmark::State& state, int mode, int nch) {
  tavo::TFFT4_class engine(500, 0.45f, 100.0f, 0.05f, mode, 1);
  const int half = engine.get_len0_half();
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
  state.counters["s_per_10min"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / blocks_10min,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Mode3Stereo(benchmark::State& state) { run_blocks(state, 3, 2); }
void BM_Mode3Mono(benchmark::State& state) { run_blocks(state, 3, 1); }

void BM_Mode3Construct(benchmark::State& state) {
  for (auto _ : state) {
    tavo::TFFT4_class engine(500, 0.45f, 100.0f, 0.05f, 3, 1);
    benchmark::DoNotOptimize(engine.get_len0());
  }
}

}  // namespace

BENCHMARK(BM_Mode3Stereo)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mode3Mono)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Mode3Construct)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
