// trans02: doubles the sampling rate of a file with the FFT 2x block processor.
#include <algorithm>
#include <cstdint>

#include "dsp/TFFT2_class.h"
#include "job/CFILTER.h"
#include "platform/Text.h"

namespace tavo {

namespace {

constexpr int kChunkBlocks = 5;  // a read is 5 processor blocks of input frames
}  // namespace

bool CFILTER::trans02(int file_no) {
  const int n_len = fft2->get_len();    // N, input frames per block
  const int n_len2 = fft2->get_len2();  // N2 = 2N
  const int out_bytes = out_sample_bytes();
  int in_bytes = nbit / 8 == 3 || nbit / 8 == 4 ? nbit / 8 : 2;
  log(" +outbits are " + int_to_str(8 * out_bytes) + " inputs are " + int_to_str(8 * in_bytes));

  if (!check_output()) return false;
  if (!read_wav_header(input_path(), false)) {
    close_io();
    return false;
  }
  // The pass divides by the channel count and doubles the rate: refuse what the job's format
  // test would (a single-file job trusts the earlier inspection of the same path).
  if (!format_supported() || freq > 0x3FFFFFFF) {
    log("対応していません。");
    close_io();
    return false;
  }
  const SampleCoding coding = in_coding();  // the file as it is now
  in_bytes = coding_bytes(coding);
  nchannel2 = settings.to_mono ? 1 : 2;
  const int out_rate = 2 * freq;
  log("output sampling frequecny is set to 2 times of input: " + int_to_str(out_rate));

  const int frame_bytes = nchannel * in_bytes;
  const int out_frame_bytes = nchannel2 * out_bytes;
  // Exactly 2 M frames come out of M frames in; a longer data chunk would not fit RIFF.
  const std::int64_t in_frames = input_bytes_left() / frame_bytes;
  if (!open_output(static_cast<std::uint64_t>(2 * in_frames) * out_frame_bytes, nchannel2, out_rate, out_bytes,
                   "trans02"))
    return false;

  // More threads take longer reads, so that every thread has blocks to transform.
  const int chunk_frames = kChunkBlocks * n_len * (pass_pool() ? (threads + 1) / 2 : 1);  // F
  const auto read_bytes = static_cast<std::size_t>(nchannel) * chunk_frames * in_bytes;
  pcm_in.assign((static_cast<std::size_t>(nchannel) * chunk_frames + 1) * in_bytes, 0);
  cbuf.assign(2 * static_cast<std::size_t>(chunk_frames) + 1, 0.0);
  work_buf.assign(2 * (2 * static_cast<std::size_t>(chunk_frames) + n_len2) + 1, 0.0);
  fft2->set_pool(pass_pool());
  progress_begin();
  long long total_read = 0;
  long long frames_out = 0;

  // One processor call on cbuf frames [from, from + len), and the output of its first `count`
  // frames: stereo frames are encoded hop by hop as the processor finishes them, on the thread
  // that made them, while they are in its cache; a mono output is mixed down first, then
  // encoded. The header then holds them.
  std::vector<OutLevels> hop_levels;
  auto convert = [&](int from, int len, int mode, int count) -> bool {
    const auto bytes = static_cast<std::size_t>(count) * out_frame_bytes;
    std::uint8_t* out = output_buffer(bytes);
    const double* rec = work_buf.data();
    TFFT2_class::HopDone done;
    if (nchannel2 == 2) {
      hop_levels.assign(static_cast<std::size_t>(len / n_len) * 2 + 1, OutLevels{});
      done = [&, out, rec, count](int a, int b) {
        b = std::min(b, count);
        if (a < b)
          encode_piece(rec, 2 * static_cast<std::size_t>(a), 2 * static_cast<std::size_t>(b), out_bytes, out,
                       hop_levels[static_cast<std::size_t>(a / n_len)]);
      };
    }
    if (fft2->f_fft_overlap_2times(cbuf.data() + 2 * static_cast<std::size_t>(from), work_buf.data(), 2, len, mode,
                                   done) < 0) {
      log("error: call FFT2_clss f_fft_overlap_2times");
      end_pass();
      return false;
    }
    if (nchannel2 == 2) {
      end_encoding(2 * static_cast<std::size_t>(count), hop_levels.data(), hop_levels.size());
    } else {
      mix_to_mono(work_buf.data(), static_cast<std::size_t>(count), work_buf.data());
      encode_output(work_buf.data(), static_cast<std::size_t>(count), out_bytes, out);
    }
    frames_out += count;
    report.frames_out = frames_out;
    if (!write_output(out, bytes, static_cast<std::uint64_t>(frames_out) * out_frame_bytes)) {
      end_pass();
      return false;
    }
    return true;
  };

  bool stream_open = false;  // a first or middle call was made and the final one is still due
  while (total_read < data_size) {
    if (stop_check()) return false;
    long long got = read_input(pcm_in.data(), read_bytes);
    if (got < 0) {
      end_pass();
      return false;
    }
    if (got < 1) break;
    total_read += got;
    if (total_read > data_size) got -= total_read - data_size;  // bytes after the data chunk
    const int frames = static_cast<int>(got / frame_bytes);     // a partial frame is dropped
    if (frames == 0) break;
    // Mono is carried as two equal channels.
    decode_input(pcm_in.data(), static_cast<std::size_t>(frames), coding, nchannel, 2, cbuf.data());

    int mode = stream_open ? TFFT2_class::kNextCall : TFFT2_class::kFirstCall;
    int len = frames;
    const bool last = got < static_cast<long long>(read_bytes) || total_read >= data_size;
    if (last) {
      mode = TFFT2_class::kLastCall;
      if (frames % n_len != 0) {
        len = (frames / n_len + 1) * n_len;
        std::fill(cbuf.begin() + 2 * frames, cbuf.begin() + 2 * len, 0.0);
      }
    }
    if (last && !stream_open) {
      // The whole input in one read: opened and closed as a long stream is, so that it starts
      // on time and gives exactly twice its frames. The final call takes the last block of the
      // padded chunk, or a silent one after a chunk of a single block.
      const int head = len >= 2 * n_len ? len - n_len : n_len;
      if (head == len) std::fill(cbuf.begin() + 2 * len, cbuf.begin() + 2 * (len + n_len), 0.0);
      const int head_out = 2 * head - n_len;
      if (!convert(0, head, TFFT2_class::kFirstCall, std::min(2 * frames, head_out))) return false;
      if (2 * frames > head_out && !convert(head, n_len, TFFT2_class::kLastCall, 2 * frames - head_out)) return false;
    } else {
      // The final call's zero padding is dropped; the first call's output starts N/2 frames late.
      const int count = mode == TFFT2_class::kFirstCall  ? 2 * (frames - n_len / 2)
                        : mode == TFFT2_class::kNextCall ? 2 * frames
                                                         : 2 * (frames + n_len / 2);
      if (!convert(0, len, mode, count)) return false;
    }
    progress_step(total_read, file_no);
    stream_open = !last;
    if (last) break;
  }

  if (stream_open) {
    // The input ended on a chunk boundary before its data size: the processor still holds the
    // last half block, which one final call on a silent block gives out.
    std::fill(cbuf.begin(), cbuf.begin() + 2 * n_len, 0.0);
    if (!convert(0, n_len, TFFT2_class::kLastCall, n_len)) return false;
  }

  // The last patch holds the final sizes.
  return finish_pass();
}

}  // namespace tavo
