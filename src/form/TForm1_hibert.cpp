// The two filter test commands of the main window: a minimum-phase run on a fresh design, and the
// listing of a coefficient file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "dsp/TCDFT_HIBERT.h"
#include "dsp/TWINDOWS_class.h"
#include "form/TForm1.h"
#include "platform/Text.h"

namespace tavo {

namespace {

constexpr int kRecordBytes = 16;  // 4 ignored, one little-endian double, 4 ignored

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

double le_double(const unsigned char b[8]) {
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

}  // namespace

void TForm1::Button8Click() {
  auto hilbert = std::make_unique<TCDFT_HIBERT>();
  // The design reports to the first worker's log, as in a conversion.
  auto design = std::make_unique<TWINDOWS_class>([this](int, const std::string& line) { form2_.append_line(line); });
  const auto atten = static_cast<float>(str_to_float(text("Edit5")));
  const auto pass = static_cast<float>(str_to_float(text("Edit6")));
  const int nfir = design->design_lpf(atten, 1.0F - pass, 1.0F);
  append_line("Memo1", "nfir=  " + int_to_str(nfir));
  // No representable filter (a pass band of 1 or more): nothing to convert.
  if (nfir <= 0) return;
  std::vector<double> taps(static_cast<std::size_t>(nfir) + 2, 0.0);
  const std::span<const double> designed = design->taps();
  std::copy(designed.begin(), designed.end(), taps.begin());
  design.reset();
  append_line("Memo1", "=Original FIR coeff");
  hilbert->min_phase(44100, std::span<const double>(taps.data(), static_cast<std::size_t>(nfir)));
}

void TForm1::Button9Click() {
  const std::unique_ptr<std::FILE, FileCloser> f(std::fopen("write4b.dat", "rb"));
  if (!f) {
    append_line("Memo1", "ERROR: can not open write4b.dat ");
    return;
  }
  std::fseek(f.get(), 0, SEEK_END);
  const long size = std::ftell(f.get());
  std::fseek(f.get(), 0, SEEK_SET);
  nfir0 = size > 0 ? static_cast<int>(size / kRecordBytes) : 0;
  fir0.assign(static_cast<std::size_t>(nfir0) + 10, 0.0);
  append_line("Memo1", "nfir0= " + int_to_str(nfir0));
  int i = 0;
  while (i < nfir0 && !std::feof(f.get())) {
    unsigned char skip[4];
    unsigned char value[8];
    if (std::fread(skip, 1, 4, f.get()) != 4) break;
    if (std::fread(value, 1, 8, f.get()) != 8) break;
    fir0[static_cast<std::size_t>(i)] = le_double(value);
    append_line("Memo1", int_to_str(i + 1) + " " + float_to_str(fir0[static_cast<std::size_t>(i)]));
    std::fread(skip, 1, 4, f.get());
    ++i;
  }
}

}  // namespace tavo
