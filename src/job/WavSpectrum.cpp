#include "job/WavSpectrum.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "dsp/AverageSpectrum.h"
#include "job/CFILTER.h"
#include "job/SampleCoding.h"
#include "job/WavReader.h"
#include "platform/File.h"

namespace tavo {

bool wav_spectrum(const std::string& path, WavSpectrum& result, std::string& error) {
  result = WavSpectrum{};
  const FileHandle h = file_open_read(path);
  if (h <= 0) {
    error = "cannot open the file: " + file_error_text();
    return false;
  }
  FileSource file(h, true);  // closed whatever way the reading ends
  try {
    WavReader reader(file, true, true);
    const WavDescription header = reader.read();
    // Another container's frames come through libsndfile, in the coding the description says.
    const std::unique_ptr<SndfileInput> other = reader.take_input();
    if (!header.ok()) {
      error = header.reason;
      return false;
    }
    if (!header.supported(true)) {
      error = header.unsupported_reason(true);
      return false;
    }
    const int channels = header.format.channels;
    const int sample_bytes = other ? coding_bytes(header.coding()) : header.format.bits_per_sample / 8;
    const int frame_bytes = channels * sample_bytes;
    const long long data_start = header.data_offset;
    const long long end = other ? data_start + header.data_size : file.size();
    result.rate = static_cast<std::int32_t>(header.format.samples_per_sec);
    result.channels = channels;
    // The data chunk may promise more than the file holds.
    result.frames =
        data_start < 0 || end < data_start ? 0 : std::min<long long>(header.data_size, end - data_start) / frame_bytes;
    if (result.frames == 0) {
      error = "no samples";
      return false;
    }

    AverageSpectrum average(AverageSpectrum::length_for_rate(result.rate));
    const long long n = average.length();
    result.length = average.length();
    // Half-overlapping frames over the whole file, or kSpectrumMaxFrames of them spread evenly over
    // a longer one; a file shorter than one frame is one frame of its own length.
    const long long count = std::min<long long>(result.frames, n);
    const long long hop = n / 2;
    const long long welch_frames = result.frames <= n ? 1 : 1 + (result.frames - n) / hop;
    const long long frames = std::min<long long>(welch_frames, kSpectrumMaxFrames);
    const long long last_start = result.frames - count;

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * frame_bytes));
    std::vector<double> samples(static_cast<std::size_t>(count * channels));
    const SampleCoding coding = header.coding();
    for (long long f = 0; f < frames; ++f) {
      const long long start = frames == welch_frames ? f * hop : frames == 1 ? 0 : last_start * f / (frames - 1);
      const long long at = data_start + start * frame_bytes;
      if (other) {
        if (!other->seek(start) || other->read(bytes.data(), count) != count) {
          error = "cannot read its samples: " + (other->error().empty() ? "the file ends early" : other->error());
          return false;
        }
      } else if (file_seek(h, at, SeekFrom::Start) != at ||
                 file_read(h, bytes.data(), bytes.size()) != static_cast<long long>(bytes.size())) {
        error = "cannot read its samples: " + file_error_text();
        return false;
      }
      with_coding(coding, [&](auto c) {
        constexpr SampleCoding C = decltype(c)::value;
        // The conversions give 16-bit steps whatever the coding: 32768 is full scale.
        for (std::size_t i = 0; i < samples.size(); ++i)
          samples[i] = decode_sample<C>(bytes.data() + i * sample_bytes) * (1.0 / 32768.0);
      });
      for (int ch = 0; ch < channels; ++ch)
        average.add(samples.data() + ch, static_cast<std::size_t>(count), static_cast<std::size_t>(channels));
      result.frames_read += count;
    }
    result.levels_db = average.levels_db();
    return true;
  } catch (const std::exception& e) {  // a failed allocation
    error = e.what();
    return false;
  }
}

}  // namespace tavo
