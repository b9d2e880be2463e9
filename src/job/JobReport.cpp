#include "job/JobReport.h"

#include <cmath>
#include <cstdio>

namespace tavo {

std::string clipping_text(const JobReport& r, double volume_db, const std::string& volume_name) {
  // The gain that would have just kept the loudest sample: the volume less its excess.
  const double excess_db = 20.0 * std::log10(r.peak_unclipped / 32767.0);
  const double keeps = std::floor((volume_db - excess_db) * 100.0) / 100.0;
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "%lld samples clipped; the peak before clipping was %+.2f dBFS; %s %.2f or lower avoids it", r.clipped,
                excess_db, volume_name.c_str(), keeps);
  return buf;
}

}  // namespace tavo
