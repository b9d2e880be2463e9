/*
 * Designs a low-pass and converts it to minimum phase, one step feeding the next; an empty vector
 * tells the caller that a step failed.
 */
#include <vector>

#include "dsp/MinPhaseTables.h"
#include "dsp/TCDFT_HIBERT.h"
#include "dsp/TWINDOWS_class.h"

namespace tavo {

std::vector<double> make_minphase_taps(float atten_db) {
  TWINDOWS_class design;
  const int nfir = design.design_lpf(atten_db, 0.1f, 1.0f);
  if (nfir == 0) return {};
  TCDFT_HIBERT hilbert;
  if (!hilbert.min_phase(44100, design.taps())) return {};
  std::vector<double> taps(static_cast<std::size_t>(nfir));
  if (!hilbert.copy_result(taps)) return {};
  return taps;
}

}  // namespace tavo
