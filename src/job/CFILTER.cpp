// CFILTER: the job body, the WAV header reader, the output side and the progress mechanics.
#include "job/CFILTER.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "dsp/Simd.h"
#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "job/WavMetadata.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace tavo {

namespace {

// A chunk id in the log: its 4 characters, up to a zero byte if it holds one.
std::string id_text(const char* id) { return std::string(id, strnlen(id, 4)); }

}  // namespace

CFILTER::CFILTER(UiDispatcher& ui, WindowPort& window) : TThread(ui), window_(window) {
  FreeOnTerminate = true;
  OnTerminate = [this](TThread* sender) { close_files(sender); };
}

// Out of line: the engines are complete types only here.
CFILTER::~CFILTER() = default;

// ---------------------------------------------------------------- job body

void CFILTER::Execute() {
  // Once for the whole job: the boxes may change while it runs, its files are converted alike.
  read_settings();
  try {
    switch (job_kind) {
      case 1: run_inspect(); break;
      case 2: run_single(); break;
      case 3: run_list(); break;
      default: break;
    }
  } catch (const std::exception& e) {  // nothing may escape the thread body
    log(std::string("error: ") + e.what());
    close_io();
    release_buffers();
    if (job_kind == 2 || job_kind == 3) boxes().enable_convert(true);
  }
}

bool CFILTER::convert_file(int file_no) {
  // A setting that is no number (a job started without the window's check) or a failed
  // allocation surfaces here as an exception; none may leave the worker thread, and the file's
  // job ends as a failed pass with its files closed.
  bool ok = false;
  try {
    ok = setup_pass() && run_pass(file_no);
  } catch (const std::exception& e) {
    log(std::string("error: ") + e.what());
    end_pass();
    ok = false;
  }
  release_buffers();
  return ok;
}

bool CFILTER::run_pass(int file_no) {
  switch (engine.engine) {
    case Engine::Fft2x: return trans02(file_no);
    case Engine::OverlapAdd: return trans2(file_no);
    case Engine::Sinc: break;
  }
  return trans0(file_no);
}

void CFILTER::send_report(const JobReport& r) {
  if (!on_report) return;
  ui().invoke([this, r] { on_report(r); });
}

void CFILTER::run_inspect() {
  own_header = false;
  JobReport r;
  r.step = JobReport::Step::Inspect;
  r.worker = worker == 2 ? 2 : 1;
  r.input_path = window_.open_dialog_file_name();
  report = JobReport{};
  if (!read_wav_header(r.input_path, true)) {
    r.reason = report.reason;
    boxes().show_refused();
    send_report(r);
    return;
  }
  if (!format_supported()) {
    r.reason = unsupported_reason();
    boxes().show_refused();
    window_.message_box("対応していません。", "エラー", MsgButtons::Ok,
                        extract_file_name(r.input_path) + ": " + r.reason);
    send_report(r);
    return;
  }
  r.ok = true;
  send_report(r);
  boxes().enable_after_inspection();
}

void CFILTER::run_single() {
  own_header = false;  // setup takes the rate and bits from the inspection's boxes
  boxes().enable_convert(false);
  report = JobReport{};
  const bool ok = convert_file(0);
  report_pass(0, ok);
  boxes().enable_convert(true);
}

void CFILTER::stamp(JobReport& r, JobReport::Step step, int file_no) {
  r.step = step;
  r.worker = worker == 2 ? 2 : 1;
  r.file_no = file_no;
  r.input_path = input_path();
  r.output_path = output_path();
}

void CFILTER::report_pass(int file_no, bool ok) {
  // A clipped file is never silent, in the window's log either.
  if (ok && report.clipped > 0) log("warning: " + clipping_text(report, 20.0 * std::log10(gain), "a volume (dB) of"));
  JobReport r = report;
  stamp(r, JobReport::Step::Convert, file_no);
  r.ok = ok;
  // A pass that did not convert failed (the report's start), unless the output check chose to
  // leave the file alone.
  if (ok) r.outcome = JobReport::Outcome::Converted;
  send_report(r);
}

bool CFILTER::format_supported() const { return header_.supported(settings.more_formats); }

SampleCoding CFILTER::in_coding() const { return header_.coding(); }

std::string CFILTER::unsupported_reason() const { return header_.unsupported_reason(settings.more_formats); }

// ---------------------------------------------------------------- header reader

void CFILTER::take_header(const WavDescription& d) {
  std::memset(riff_id, 0, sizeof riff_id);
  std::memset(chunk_id, 0, sizeof chunk_id);
  std::memcpy(riff_id, d.riff_id, 4);
  std::memcpy(chunk_id, d.form_type, 4);
  std::memcpy(chunk_id + 5, d.first_id, 4);
  std::memcpy(chunk_id + 10, d.last_id, 4);
  riff_size = d.riff_size;
  fmt_size = d.fmt_size;
  wfx = d.format;
  freq = static_cast<std::int32_t>(wfx.samples_per_sec);
  nchannel = static_cast<std::int16_t>(wfx.channels);
  navg = wfx.avg_bytes_per_sec;
  nblock = static_cast<std::int16_t>(wfx.block_align);
  nbit = static_cast<std::int16_t>(wfx.bits_per_sample);
  data_size = d.data_size;
}

bool CFILTER::show_header(const std::string& path) {
  using Kind = WavStep::Kind;
  // The sizes are unsigned on disk; the log keeps showing them as the signed numbers it always did.
  auto as_logged = [](std::int64_t field) { return int_to_str(static_cast<std::int32_t>(field)); };
  bool not_data_logged = false;
  for (const WavStep& s : header_.steps) {
    switch (s.kind) {
      case Kind::RiffId:
      case Kind::FirstId:
      case Kind::IdAfterDs64: log(id_text(s.id)); break;
      case Kind::RiffSize: log(as_logged(s.value)); break;
      case Kind::FormType:
        log(id_text(s.id));
        log("+sub chanck 1");
        break;
      case Kind::Ds64: log(" ds64 data size=" + int_to_str(s.value)); break;
      case Kind::FmtSearched: log("-error:head is not fmt"); break;
      case Kind::FmtFound: log(" find <fmt >"); break;
      case Kind::FmtSize: log(int_to_str(s.value)); break;
      case Kind::Format:
        if (fmt_size == 18) log("Warning: sub chank size is 18 ");
        log(" freq=" + int_to_str(freq));
        log(" nchannel=" + int_to_str(nchannel));
        log(" navg=" + int_to_str(static_cast<std::int32_t>(navg)));
        log(" nblock=" + int_to_str(nblock));
        log(" nbit=" + int_to_str(nbit));
        boxes().show_input(freq, nchannel, nbit);
        log("+sub chanck 2");
        break;
      case Kind::Chunk:
        log(id_text(s.id));
        log(as_logged(s.value));
        break;
      case Kind::NotData:
        if (std::memcmp(s.id, "fact", 4) == 0) {
          log("warning: fact chanck has");
        } else if (!not_data_logged) {
          log("error:head is not 'data' ");
          not_data_logged = true;
        }
        break;
      case Kind::DataSearched:
        if (!not_data_logged) log("error:head is not 'data' ");
        break;
      case Kind::DataFound:
        log("data");
        log(as_logged(s.value));
        break;
      case Kind::Container:
        log(" " + header_.other.container + " file, " + header_.other.coding_name + ", " +
            int_to_str(header_.other.frames) + " frames (read through libsndfile)");
        break;
    }
  }
  if (header_.ok()) return true;
  report.reason = header_.reason;
  switch (header_.refusal) {
    case WavRefusal::NoFmt: log(" not find <fmt >"); break;
    case WavRefusal::NoData: log(" not find <data>"); break;
    case WavRefusal::Cut: log(" the file ends inside its header"); break;
    case WavRefusal::ReadError: log("error: " + header_.reason); break;
    default: break;
  }
  const std::string detail = extract_file_name(path) + ": " + header_.reason;
  if (header_.box == WavBox::ExtendedFmt)
    window_.message_box("WaveFormAtex is bad", "ErrorMessage", MsgButtons::Ok, detail);
  else if (header_.box == WavBox::ShortFmt)
    window_.message_box("fmtチャンクの大きさが正しくありません。（16バイト未満）", "エラー", MsgButtons::Ok, detail);
  return false;
}

void CFILTER::close_input() {
  in_other_.reset();
  in_other_read_ = 0;
  in_source_.reset();
  if (fd_in != kNoFile) file_close(fd_in);
  fd_in = kNoFile;
}

bool CFILTER::read_wav_header(const std::string& path, bool close_after) {
  close_input();
  in_other_tags_ = TextTags{};
  // Nothing of an earlier file may survive into this one's fields.
  header_ = WavDescription{};
  take_header(header_);

  const FileHandle h = file_open_read(path);
  if (h <= 0) {
    const std::string why = file_error_text();
    window_.message_box("ファイルが開けません。", "エラー", MsgButtons::Ok, path + ": " + why);
    log(path);
    log("error: cannot open the file: " + why);
    fd_in = kNoFile;
    return false;
  }
  fd_in = h;
  in_source_ = std::make_unique<FileSource>(fd_in);
  // The other containers are read with the extended forms: the window's designed settings read
  // WAV alone.
  WavReader reader(*in_source_, settings.more_formats, settings.more_formats);
  header_ = reader.read();
  in_other_ = reader.take_input();
  if (in_other_) in_other_tags_ = in_other_->tags();
  take_header(header_);
  if (!show_header(path)) return false;

  if (close_after) close_input();
  return true;
}

// ---------------------------------------------------------------- output side

bool CFILTER::check_output() {
  // A stopped job (the window closing during a list) asks nothing more and touches no file.
  if (Terminated()) return false;
  const std::string out = output_path();
  const std::string in = input_path();
  // Replacing the output would destroy the very file to be converted.
  if (out == in || same_file(out, in)) {
    window_.message_box("保存ファイルが入力ファイルと同じです。変換しません。", "エラー", MsgButtons::Ok,
                        out + " is the input itself; nothing is converted");
    log(out);
    return false;
  }
  const PathKind kind = path_kind(out);
  if (kind == PathKind::None) return true;
  // Only a regular file is ever replaced: a device, a FIFO or a folder under the output's name
  // is not the user's previous output.
  if (kind != PathKind::Regular) {
    window_.message_box(
        "保存ファイルの名前が通常のファイル以外（フォルダやデバイスなど）を指しています。変換しません。", "エラー",
        MsgButtons::Ok, out + " is not a regular file (a folder, device or FIFO); only a regular file is replaced");
    log("error: the output is not a regular file: " + out);
    return false;
  }
  if (settings.skip_existing) {
    log(" --- skipped " + out);
    report.outcome = JobReport::Outcome::Skipped;
    return false;
  }
  // The previous output stays as it is until the new one is complete; it is replaced whole by
  // the rename at the end of the pass.
  if (window_.message_box("既に保存ファイルが存在します。削除します。OKですか？", "確認", MsgButtons::OkCancel,
                          out + " exists; replace it with the new output once that is complete?") == kMsgOk)
    return true;
  report.outcome = JobReport::Outcome::Declined;
  return false;
}

bool CFILTER::create_output() {
  const std::string out = output_path();
  if (output_.create(out, pool_ != nullptr)) return true;
  log("error: cannot create the output file " + out + ": " + output_.error());
  close_input();
  return false;
}

long long CFILTER::read_input(void* buffer, std::size_t bytes, std::string& why) {
  if (in_other_) {
    const long long frame = in_other_->frame_bytes();
    const long long got = in_other_->read(static_cast<std::uint8_t*>(buffer), static_cast<long long>(bytes) / frame);
    if (got < 0) {
      why = in_other_->error();
      return -1;
    }
    in_other_read_ += got * frame;
    return got * frame;
  }
  const long long got = file_read(fd_in, buffer, bytes);
  if (got < 0) why = file_error_text();
  return got;
}

void CFILTER::log_write_error(const std::string& why) {
  log("error: cannot write the output file " + output_path() + ": " + why);
}

std::uint8_t* CFILTER::output_buffer(std::size_t bytes) { return output_.buffer(bytes); }

namespace {

// 16-bit samples, the same channels, on a little-endian host: L at a time (vectors of L
// doubles: eight in the AVX-512 variant, four in the others), widened exactly.
template <int L>
TAVO_SIMD_INLINE void decode_int16_by(const std::uint8_t* pcm, std::size_t samples, double* out) {
  using vs = std::conditional_t<L == 8, simd::i16x8, simd::i16x4>;
  using vi = std::conditional_t<L == 8, simd::i32x8, simd::i32x4>;
  using vd = std::conditional_t<L == 8, simd::f64x8, simd::f64x4>;
  std::size_t i = 0;
  for (; i + L <= samples; i += L) {
    vs v;
    std::memcpy(&v, pcm + 2 * i, sizeof v);
    const vd d = __builtin_convertvector(__builtin_convertvector(v, vi), vd);
    std::memcpy(out + i, &d, sizeof d);
  }
  for (; i < samples; ++i) {
    std::int16_t v;
    std::memcpy(&v, pcm + 2 * i, 2);
    out[i] = static_cast<double>(v);
  }
}
#if defined(TAVO_SIMD_WIDTH_VARIANTS)
TAVO_SIMD_FOR_AVX512 void decode_int16_le(const std::uint8_t* pcm, std::size_t samples, double* out) {
  decode_int16_by<8>(pcm, samples, out);
}
TAVO_SIMD_FOR_AVX2 void decode_int16_le(const std::uint8_t* pcm, std::size_t samples, double* out) {
  decode_int16_by<4>(pcm, samples, out);
}
TAVO_SIMD_FOR_BASELINE void decode_int16_le(const std::uint8_t* pcm, std::size_t samples, double* out) {
  decode_int16_by<4>(pcm, samples, out);
}
#else
void decode_int16_le(const std::uint8_t* pcm, std::size_t samples, double* out) {
  decode_int16_by<4>(pcm, samples, out);
}
#endif

// Input samples -> frames of out_ch doubles: the same channels, several averaged to one, or one
// repeated in two.
template <SampleCoding C>
void decode_frames(const std::uint8_t* pcm, std::size_t frames, int in_ch, int out_ch, double* out) {
  constexpr int kBytes = coding_bytes(C);
  if (C == SampleCoding::Int16 && in_ch == out_ch && std::endian::native == std::endian::little) {
    decode_int16_le(pcm, frames * static_cast<std::size_t>(in_ch), out);
  } else if (in_ch == out_ch) {
    const std::size_t samples = frames * static_cast<std::size_t>(in_ch);
    for (std::size_t i = 0; i < samples; ++i) out[i] = decode_sample<C>(pcm + kBytes * i);
  } else if (in_ch == 2) {
    for (std::size_t k = 0; k < frames; ++k)
      out[k] = (decode_sample<C>(pcm + 2 * kBytes * k) + decode_sample<C>(pcm + 2 * kBytes * k + kBytes)) * 0.5;
  } else if (out_ch == 1) {
    // More channels to one: their mean, each weighing the same.
    const auto frame = static_cast<std::size_t>(in_ch) * kBytes;
    for (std::size_t k = 0; k < frames; ++k) {
      double sum = 0.0;
      for (int c = 0; c < in_ch; ++c) sum += decode_sample<C>(pcm + frame * k + kBytes * static_cast<std::size_t>(c));
      out[k] = sum / in_ch;
    }
  } else {
    for (std::size_t k = 0; k < frames; ++k) out[2 * k] = out[2 * k + 1] = decode_sample<C>(pcm + kBytes * k);
  }
}

}  // namespace

void CFILTER::decode_input(const std::uint8_t* pcm, std::size_t frames, SampleCoding coding, int in_channels,
                           int out_channels, double* out) {
  const std::size_t in_frame = static_cast<std::size_t>(in_channels) * coding_bytes(coding);
  for_ranges(frames, 8192, [&](std::size_t from, std::size_t to) {
    with_coding(coding, [&](auto c) {
      decode_frames<decltype(c)::value>(pcm + from * in_frame, to - from, in_channels, out_channels,
                                        out + from * static_cast<std::size_t>(out_channels));
    });
  });
}

void CFILTER::encode_output(const double* x, std::size_t n, int out_bytes, std::uint8_t* out) {
  std::vector<OutLevels> levels;
  std::mutex levels_lock;
  for_ranges(n, 16384, [&](std::size_t from, std::size_t to) {
    OutLevels lv;
    encode_piece(x, from, to, out_bytes, out, lv);
    std::lock_guard<std::mutex> lock(levels_lock);
    levels.push_back(lv);
  });
  end_encoding(n, levels.data(), levels.size());
}

void CFILTER::encode_piece(const double* x, std::size_t from, std::size_t to, int out_bytes, std::uint8_t* out,
                           OutLevels& levels) const {
  const auto bytes = static_cast<std::size_t>(out_form_bytes(out_form(out_bytes)));
  encode_at(x + from, from, to - from, out_bytes, out + bytes * from, levels);
}

void CFILTER::encode_at(const double* x, std::size_t at, std::size_t n, int out_bytes, std::uint8_t* out,
                        OutLevels& levels) const {
  const OutForm form = out_form(out_bytes);
  // Each piece has its own levels and its own stretch of the dither's positions (the noise of
  // a position does not depend on what came before), so any split gives the same bytes.
  TpdfDither d = dither_;
  d.next += at;
  encode_run(x, n, form, gain, dithering_ ? &d : nullptr, out, levels);
}

void CFILTER::end_encoding(std::size_t n, const OutLevels* levels, std::size_t count) {
  if (dithering_) dither_.next += n;
  // Maxima and a sum: the order the pieces ended in does not matter.
  for (std::size_t i = 0; i < count; ++i) {
    report.peak_unclipped = std::max(report.peak_unclipped, levels[i].peak_unclipped);
    report.peak = std::max(report.peak, levels[i].peak);
    report.clipped += levels[i].clipped;
  }
}

void CFILTER::use_threads(int n) {
  threads = WorkerPool::threads_for(n);
  if (threads < 2) {
    pool_.reset();
  } else if (!pool_ || pool_->threads() != threads) {
    pool_.reset();
    try {
      pool_ = std::make_unique<WorkerPool>(threads);
    } catch (const std::system_error& e) {
      // The file fails with the reason (the job's refusal of a failed set-up), not the program.
      throw std::runtime_error("cannot start " + int_to_str(threads) + " threads: " + e.what());
    }
  }
}

void CFILTER::for_ranges(std::size_t n, std::size_t min_piece, const std::function<void(std::size_t, std::size_t)>& f) {
  const std::size_t most = min_piece > 0 ? n / min_piece : n;
  const std::size_t pieces = pool_ ? std::min<std::size_t>(most, static_cast<std::size_t>(pool_->threads())) : 1;
  if (pieces < 2) {
    if (n > 0) f(0, n);
    return;
  }
  pool_->for_each(pieces, [&](std::size_t p) { f(p * n / pieces, (p + 1) * n / pieces); });
}

bool CFILTER::write_output(const std::uint8_t* buf, std::size_t n, std::uint64_t data_bytes) {
  const bool failed_before = output_.failed();
  if (output_.write(buf, n, data_bytes)) return true;
  note_write_failure(failed_before);
  return false;
}

bool CFILTER::drain_output() {
  const bool failed_before = output_.failed();
  if (output_.drain()) return true;
  note_write_failure(failed_before);
  return false;
}

void CFILTER::note_write_failure(bool failed_before) {
  // Logged once: the writes after a failed one are not even tried.
  if (!failed_before) log_write_error(output_.error());
}

bool CFILTER::commit_output() {
  // A write that failed is logged by drain_output, once.
  if (!drain_output()) {
    discard_output();
    return false;
  }
  if (output_.commit(input_path())) return true;
  log_write_error(output_.error());
  return false;
}

void CFILTER::discard_output() { output_.discard(); }

bool CFILTER::finish_pass() {
  const bool ok = drain_output() && append_metadata() && commit_output();
  end_pass();
  return ok;
}

TextTags CFILTER::input_tags() {
  if (header_.is_other()) return in_other_tags_;
  std::vector<std::string> ids;
  return info_tags(collect_metadata(input_path(), 1, 1, ids));
}

bool CFILTER::append_metadata() {
  // An output of another container carries the input's text from its start (open_output).
  if (!settings.metadata || output_.is_other()) return true;
  std::vector<std::string> ids;
  // An input of another container: its text as a LIST/INFO chunk.
  const std::vector<std::uint8_t> chunks =
      header_.is_other() ? info_chunk(in_other_tags_)
                         : collect_metadata(input_path(), static_cast<std::uint64_t>(std::max(freq, 0)),
                                            static_cast<std::uint64_t>(std::max(output_.layout().rate, 0)), ids);
  if (header_.is_other() && !chunks.empty()) ids.emplace_back("LIST");
  if (chunks.empty()) return true;
  if (!output_.trailer_fits(chunks.size())) {
    log("warning: the other chunks are left out: with them the output would pass 4 GiB");
    return true;
  }
  if (!output_.append_trailer(chunks)) {
    log_write_error(output_.error());
    return false;
  }
  std::string names;
  for (const std::string& id : ids) names += " " + id;
  log("chunks copied after the data:" + names);
  return true;
}

bool CFILTER::output_size_ok(std::uint64_t data_bytes) {
  if (output_.fits(data_bytes)) return true;
  refuse_output_size();
  return false;
}

void CFILTER::refuse_output_size() {
  window_.message_box("保存ファイルが4GBを超えるため変換できません。", "エラー", MsgButtons::Ok,
                      output_path() +
                          ": the output would pass the 4 GiB of a RIFF file; CheckBox21 (as the "
                          "command line has it) writes such an output as RF64");
}

void CFILTER::make_out_header(std::uint8_t out[46], int channels, int rate, int bytes_per_sample,
                              std::uint64_t data_bytes) {
  OutLayout layout;
  layout.channels = channels;
  layout.rate = rate;
  layout.bytes_per_sample = bytes_per_sample;
  const std::vector<std::uint8_t> h = out_header_bytes(layout, data_bytes);
  std::memcpy(out, h.data(), 46);
}

std::int64_t CFILTER::input_bytes_left() const {
  if (in_other_) return std::max<std::int64_t>(data_size - in_other_read_, 0);
  const long long here = file_seek(fd_in, 0, SeekFrom::Current);
  const long long end = file_seek(fd_in, 0, SeekFrom::End);
  file_seek(fd_in, here, SeekFrom::Start);
  if (here < 0 || end < here) return data_size;
  return std::min<std::int64_t>(data_size, end - here);
}

bool CFILTER::open_output(std::uint64_t max_data_bytes, int channels, int rate, int out_bytes, const char* pass) {
  // Float samples when asked for, or kept from a float input (8-byte samples are always float);
  // past 4 GiB an RF64 file when that is allowed, else the refusal.
  OutLayout layout;
  layout.channels = channels;
  layout.rate = rate;
  layout.bytes_per_sample = out_bytes;
  layout.is_float = out_bytes == 8 ||
                    (out_bytes == 4 &&
                     (settings.out_float || (settings.keeps_input_depth() && in_coding() == SampleCoding::Float32)));
  // The header's bytes per second is 32 bits: wide frames at the highest rates would pass it.
  if (static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(out_bytes) >
      0xFFFFFFFFULL) {
    log("error: " + int_to_str(rate) + " Hz of " + int_to_str(channels) + " x " + int_to_str(8 * out_bytes) +
        "-bit samples is more bytes per second than an output header holds (2^32 - 1)");
    close_io();
    return false;
  }
  // The speakers of the input's channels stay theirs; more than two channels need the form
  // that can say so.
  layout.extensible = extensible_output(channels, nchannel, header_.channel_mask, layout.channel_mask);
  // The output name's extension chooses its container (.flac, .aif, .w64, .caf, ...) with the
  // extended forms; WAV is this program's own.
  const int container = settings.more_formats ? container_for_name(output_path()) : 0;
  if (container != 0) {
    std::string why;
    layout.sf_format =
        container_format(container, out_form_of(out_bytes, layout.is_float), channels, rate, why);
    if (layout.sf_format == 0) {
      log("error: " + why);
      close_io();
      return false;
    }
    TextTags tags;
    if (settings.metadata) tags = input_tags();
    output_.set_tags(tags);
    std::string names;
    for (int f = 0; f < TextTags::kCount; ++f)
      if (!tags.text[f].empty() && info_id(static_cast<TextTags::Field>(f)) != nullptr)
        names += std::string(" ") + info_id(static_cast<TextTags::Field>(f));
    if (!names.empty()) log("text carried into the " + container_name(container) + " output:" + names);
  }
  if (!output_.choose_form(layout, max_data_bytes, settings.rf64, riff_limit_bytes)) {
    if (container != 0) {
      log("error: a " + container_name(container) + " file holds at most 4 GiB of samples; write it as .w64, .caf or .wav");
    } else {
      refuse_output_size();
    }
    close_io();
    return false;
  }
  if (!create_output()) return false;
  log(std::string("open hozon file (") + pass + ")");
  // Each output's dither starts anew: its bytes do not depend on what was converted before.
  const bool dither_asked = settings.dither;
  start_dither(dither_asked && out_bytes < 4);
  if (dithering_) {
    log("dither: TPDF 1 LSB");
  } else if (dither_asked) {
    log("dither: none, the output has " + int_to_str(8 * out_bytes) + "-bit samples");
  }
  report.engine = engine_name(engine);
  report.out_rate = rate;
  report.out_channels = channels;
  report.out_bits = 8 * out_bytes;
  report.out_float = output_.is_float();
  report.dithered = dithering_;
  report.precise = settings.precise;
  report.frames_out = 0;
  // The samples follow the header.
  if (!write_out_header(channels, rate, out_bytes, 0)) {
    log_write_error(output_.error());
    end_pass();
    return false;
  }
  return true;
}

bool CFILTER::write_out_header(int channels, int rate, int bytes_per_sample, std::uint64_t data_bytes) {
  output_.set_format(channels, rate, bytes_per_sample);
  return output_.write_header(data_bytes);
}

void CFILTER::patch_out_header(std::uint64_t data_bytes) { output_.patch_header(data_bytes); }

bool CFILTER::rewrite_out_header(int channels, int rate, int bytes_per_sample, std::uint64_t data_bytes) {
  // After the writes in hand: the header is written at the start, then back to the end.
  if (!drain_output()) return false;
  output_.set_format(channels, rate, bytes_per_sample);
  return output_.rewrite_header(data_bytes);
}

// ---------------------------------------------------------------- progress and log

void CFILTER::log(const std::string& line) {
  // The first error of a file is its reason for the report; later ones follow from it.
  if (report.reason.empty() && line.rfind("error: ", 0) == 0) report.reason = line.substr(7);
  window_.log(worker, line);
}

void CFILTER::progress_begin() {
  window_.set_progress(worker, 0);
  start_time = clock_seconds();
  est_pending = true;
  shown_percent = -1;
}

bool CFILTER::stop_check() {
  if (!Terminated()) return false;
  end_pass();
  return true;
}

int CFILTER::progress_step(long long bytes_read, int file_no) {
  // An empty data chunk never gets here; should it, count it as done rather than divide by 0.
  int percent = 100;
  if (data_size > 0) {
    const double p = static_cast<double>(bytes_read) * 100.0 / static_cast<double>(data_size);
    percent = p >= 100.0 ? 100 : static_cast<int>(p);
  }
  // Bar and title change only with the percentage; unchanged, they would cost the worker two
  // or three waits on the UI thread per chunk for nothing a user could see.
  const bool shown = percent == shown_percent;
  shown_percent = percent;
  if (!shown) window_.set_progress(worker, percent);

  if (est_pending && percent >= 2) {
    est_pending = false;
    const long long elapsed = clock_seconds() - start_time;
    const long long total = bytes_read > 0 ? elapsed * data_size / bytes_read : 0;
    log(" est=" + int_to_str(total / 60) + ":" + int_to_str(total % 60));
  }

  if (shown) return percent;
  if (file_no > 0 && settings.two_workers) {
    const unsigned w = worker;
    window_.update_title([w, file_no, percent](const std::string& t) { return shared_title(t, w, file_no, percent); });
  } else {
    window_.set_title(" " + int_to_str(percent) + "%");
  }
  return percent;
}

std::string CFILTER::shared_title(const std::string& title, unsigned worker, int file_no, int percent) {
  const std::string part = int_to_str(file_no) + " " + int_to_str(percent) + "%";
  const std::size_t dot = title.find('.');
  if (worker == 2) {
    const std::string front = dot == std::string::npos ? std::string() : title.substr(0, dot);
    return front + "." + part;
  }
  const std::string back = dot == std::string::npos ? std::string() : title.substr(dot + 1);
  return part + "." + back;
}

void CFILTER::log_process_time() {
  end_time = clock_seconds();
  log(" process time is " + int_to_str(end_time - start_time) + "[sec]");
}

void CFILTER::log_closed(long long count) {
  log("close file_handle");
  log("data=" + int_to_str(count));
}

// ---------------------------------------------------------------- lifetime

void CFILTER::free_pass_buffers() {
  std::vector<std::uint8_t>().swap(pcm_in);
  std::vector<double>().swap(work_buf);
}

void CFILTER::close_io() {
  close_input();
  // An output still open here was not finished: it goes, and the name keeps what it had.
  discard_output();
}

void CFILTER::end_pass() {
  free_pass_buffers();
  close_io();
  release_buffers();
}

void CFILTER::release_buffers() {
  if (use_sin_table) {
    std::vector<double>().swap(sin_table);
    use_sin_table = false;
  }
  if (sinc_tab_owned) {
    std::vector<double>().swap(sinc_tab_q1);
    std::vector<double>().swap(sinc_tab_q2);
    std::vector<double>().swap(sinc_tab_q3);
    sinc_tab_owned = false;
  }
  if (use_fft4) {
    fft4.reset();
    fft4_again = nullptr;
    use_fft4 = false;
  }
  if (use_fft2) {
    fft2.reset();
    use_fft2 = false;
  }
}

void CFILTER::close_files(TThread* /*sender*/) { close_io(); }

}  // namespace tavo
