// Cost of one filter design and one minimum-phase conversion, as trans0 pays them once per file.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/TCDFT_HIBERT.h"
#include "dsp/TWINDOWS_class.h"

namespace {

// Both the constructor and the design run inside the timed loop, so each iteration pays for a
// fresh object.
void BM_DesignLpf100dB(benchmark::State& state) {
  for (auto _ : state) {
    tavo::TWINDOWS_class d;
    benchmark::DoNotOptimize(d.design_lpf(100.0f, 0.1f, 1.0f));
    benchmark::DoNotOptimize(d.taps().data());
  }
}
BENCHMARK(BM_DesignLpf100dB)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MinPhase259At44100(benchmark::State& state) {
  tavo::TWINDOWS_class d;
  d.design_lpf(100.0f, 0.1f, 1.0f);
  // The design and this copy to doubles happen once, ahead of the loop, so the timing covers only
  // the conversion, its object's construction and destruction, and copying the result out.
  const std::vector<double> taps(d.taps().begin(), d.taps().end());
  std::vector<double> out(taps.size());
  for (auto _ : state) {
    tavo::TCDFT_HIBERT h;
    benchmark::DoNotOptimize(h.min_phase(44100, taps));
    h.copy_result(out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MinPhase259At44100)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
