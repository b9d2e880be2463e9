/*
 * Builds a chart of two spectra as one SVG string, appended from back to front: background, title,
 * legend, grid, frame, curves and finally the dashed band edge. The levels are scanned for their
 * extremes first, because these fix the mapping from dB to pixels that the grid and the curves
 * share. Computed numbers pass through one formatter and the caller's text through one escaper, so
 * neither the locale nor an odd file name can break the markup. No state is kept between calls.
 */
#include "cli/SpectrumPlot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tavo {

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 560;
constexpr double kLeft = 80.0, kRight = 930.0, kTop = 70.0, kBottom = 490.0;  // the plot area, px
constexpr double kWidestRangeDb = 200.0;
constexpr double kNarrowestRangeDb = 60.0;

// A number as SVG takes it, with `decimals` digits after the point, whatever the locale.
std::string num(double v, int decimals = 2) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // Zeros are stripped only behind a point: 12.50 becomes 12.5 and 3.00 becomes 3, while 100
  // printed without decimals keeps its zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value such as -0.001 rounds to -0.00 and is stripped to -0, which would look
  // odd as a label.
  return s == "-0" ? "0" : s;
}

// Text for XML character data and attributes: the five special characters as references, and
// anything that is not well-formed UTF-8 or is a control character (file names may hold either)
// as '?', so that the document always parses.
std::string xml_text(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // The lead byte gives the sequence length. A stray continuation byte (0x80 to 0xBF) gets 0 and
    // is rejected on the next line, before any following byte is read.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    bool ok = len > 0 && c <= 0xF4 && i + len <= s.size();
    std::uint32_t cp = len == 4 ? c & 0x07U : len == 3 ? c & 0x0FU : c & 0x1FU;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (cc & 0x3FU);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF, none of the C1 controls.
    const std::uint32_t least = len == 4 ? 0x10000 : len == 3 ? 0x800 : 0x80;
    ok = ok && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF) && cp >= 0xA0;
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += '?';
      // Only one byte is skipped, so a valid character right after a broken lead byte survives: C3
      // followed by A gives ?A.
      ++i;
    }
  }
  return out;
}

// 1, 2 or 5 times a power of ten, the smallest that makes at most `most` steps of `span`.
double tick_step(double span, int most) {
  // Starts at the power of ten at or below span / most, so no smaller step needs trying. A span of
  // 48 with 10 steps starts at 1 and returns 5 (9.6 steps); a span of 96 fails at 1, 2 and 5 and
  // returns 10 on the second round. The span must be above 0 for the logarithm to be usable.
  double scale = std::pow(10.0, std::floor(std::log10(span / most)));
  for (;;) {
    for (const double m : {1.0, 2.0, 5.0})
      if (span / (m * scale) <= most) return m * scale;
    scale *= 10.0;
  }
}

std::string rate_text(double hz) { return num(hz, 0) + " Hz"; }

}  // namespace

std::string spectrum_svg(const SpectrumCurve& input, const SpectrumCurve& output, const std::string& note) {
  // Dividing by 2000 halves the rate and turns Hz into kHz: rates of 44100 and 96000 give an axis
  // up to 48 kHz.
  const double top_khz = std::max(input.rate_hz, output.rate_hz) / 2000.0;
  const double plot_w = kRight - kLeft, plot_h = kBottom - kTop;
  auto x_of = [&](double khz) { return kLeft + khz / top_khz * plot_w; };

  double highest = -1e300, lowest = 1e300;
  for (const SpectrumCurve* c : {&input, &output})
    for (const double db : c->levels_db) {
      highest = std::max(highest, db);
      lowest = std::min(lowest, db);
    }
  // The top is rounded up to a multiple of 10 dB and is at least 0. The bottom is rounded down to
  // a multiple of 20, then held 60 to 200 dB below the top. Levels from -400 to -3 give 0 and
  // -200; levels from -15 to 3 give 10 and -50. Without any levels the start values lead to 0 and
  // -60, so the frame can still be drawn.
  const double top_db = std::max(0.0, std::ceil(highest / 10.0) * 10.0);
  const double bottom_db =
      std::min(top_db - kNarrowestRangeDb, std::max(top_db - kWidestRangeDb, std::floor(lowest / 20.0) * 20.0));
  auto y_of = [&](double db) {
    // Clamping puts a level below the range on the bottom edge instead of outside the frame. With
    // a range of 0 to -200, a level of -50 lands at 70 + 50 / 200 * 420 = 175.
    return kTop + (top_db - std::clamp(db, bottom_db, top_db)) / (top_db - bottom_db) * plot_h;
  };

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) +
         "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"" + num(kWidth / 2.0) +
         "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" +
         xml_text("Average spectrum, " + rate_text(input.rate_hz) + " \u2192 " + rate_text(output.rate_hz) +
                  (note.empty() ? std::string() : ", " + note)) +
         "</text>\n";

  // Legend, between the title and the plot.
  const struct {
    // The curve loop below reuses these entries, which keeps each path's colour and role the same
    // as in the legend.
    const SpectrumCurve* curve;
    const char* role;
    const char* colour;
    double x;
  } legend[] = {{&input, "input", "#1f5fbf", kLeft}, {&output, "output", "#e0701a", kLeft + plot_w / 2.0}};
  for (const auto& l : legend) {
    svg += "<line x1=\"" + num(l.x) + "\" y1=\"46\" x2=\"" + num(l.x + 24) + "\" y2=\"46\" stroke=\"" + l.colour +
           "\" stroke-width=\"2\"/>\n";
    svg += "<text x=\"" + num(l.x + 30) + "\" y=\"50\">" +
           xml_text(std::string(l.role) + ": " + l.curve->name + " (" + rate_text(l.curve->rate_hz) + ")") +
           "</text>\n";
  }

  // Grid, ticks and axis labels.
  svg += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  const double x_step = tick_step(top_khz, 10);
  const double y_step = top_db - bottom_db > 100.0 ? 20.0 : 10.0;
  // Labels are gathered apart and appended after the group closes, since text inside it would
  // inherit the grey stroke.
  std::string labels;
  // The small allowance keeps a last tick that repeated addition has pushed just past the end.
  for (double k = 0; k <= top_khz + 1e-9; k += x_step) {
    const std::string x = num(x_of(k));
    svg += "<line x1=\"" + x + "\" y1=\"" + num(kTop) + "\" x2=\"" + x + "\" y2=\"" + num(kBottom) + "\"/>\n";
    labels += "<text class=\"xtick\" x=\"" + x + "\" y=\"" + num(kBottom + 18) + "\" text-anchor=\"middle\">" +
              num(k, 3) + "</text>\n";
  }
  for (double db = top_db; db >= bottom_db - 1e-9; db -= y_step) {
    const std::string y = num(y_of(db));
    svg += "<line x1=\"" + num(kLeft) + "\" y1=\"" + y + "\" x2=\"" + num(kRight) + "\" y2=\"" + y + "\"/>\n";
    labels += "<text class=\"ytick\" x=\"" + num(kLeft - 6) + "\" y=\"" + y +
              "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + num(db, 0) + "</text>\n";
  }
  svg += "</g>\n" + labels;
  svg += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(plot_w) + "\" height=\"" +
         num(plot_h) + "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += "<text x=\"" + num(kLeft + plot_w / 2.0) + "\" y=\"" + num(kHeight - 22) +
         "\" text-anchor=\"middle\">frequency (kHz)</text>\n";
  svg += "<text transform=\"translate(22 " + num(kTop + plot_h / 2.0) +
         ") rotate(-90)\" text-anchor=\"middle\">level (dB relative to a full-scale sine)</text>\n";

  // The curves, the output's first so that the input's stays visible where they agree.
  for (const auto* l : {&legend[1], &legend[0]}) {
    const std::vector<double>& levels = l->curve->levels_db;
    // One bin would make the spacing below a division by zero, and no line can be drawn through
    // it.
    if (levels.size() < 2) continue;
    // The last bin lies exactly at half the rate, so there is one interval fewer than bins: 4097
    // levels at 48000 Hz are 24 / 4096 kHz apart.
    const double khz_per_bin = l->curve->rate_hz / 2000.0 / static_cast<double>(levels.size() - 1);
    std::string d;
    // -1 means that no column is open yet, which makes the first flush do nothing.
    long column = -1;
    std::size_t best = 0;
    auto flush = [&] {
      if (column < 0) return;
      d +=
          (d.empty() ? "M" : " L") + num(x_of(static_cast<double>(best) * khz_per_bin)) + "," + num(y_of(levels[best]));
    };
    for (std::size_t k = 0; k < levels.size(); ++k) {
      // Frequency rises with k, so the bins of one pixel column are adjacent and a single pass is
      // enough. Where bins are wider than a pixel, each becomes a point of its own.
      const long c = std::lround(std::floor(x_of(static_cast<double>(k) * khz_per_bin) - kLeft));
      if (c != column) {
        flush();
        column = c;
        best = k;
      } else if (levels[k] > levels[best]) {
        best = k;
      }
    }
    // The loop writes a column only when the next one begins, so the last is still waiting here.
    flush();
    svg += std::string("<path class=\"curve ") + l->role + "\" fill=\"none\" stroke=\"" + l->colour +
           "\" stroke-width=\"" + (l->curve == &input ? "1.2" : "1.6") + "\" stroke-linejoin=\"round\" d=\"" + d +
           "\"/>\n";
  }

  // The input's band edge.
  const double edge_khz = input.rate_hz / 2000.0;
  const double edge_x = x_of(edge_khz);
  // Past three quarters of the width the label goes to the left of the line to stay inside the
  // frame. From 44.1 to 48 kHz the edge is at 0.92 of the width, so the label is on the left; from
  // 44.1 to 96 kHz it is at 0.46, so it is on the right.
  const bool label_left = edge_x > kLeft + 0.75 * plot_w;
  svg += "<line class=\"band-edge\" x1=\"" + num(edge_x) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(edge_x) +
         "\" y2=\"" + num(kBottom) + "\" stroke=\"#444444\" stroke-width=\"1\" stroke-dasharray=\"6 4\"/>\n";
  svg += "<text x=\"" + num(edge_x + (label_left ? -6 : 6)) + "\" y=\"" + num(kTop + 16) + "\" text-anchor=\"" +
         (label_left ? "end" : "start") + "\" fill=\"#444444\">input Nyquist " + num(edge_khz, 3) + " kHz</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace tavo
