// CFILTER: the job body, the WAV header reader, the output side and the progress mechanics.
#include "job/CFILTER.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>

#include "dsp/Simd.h"
#include "dsp/TFFT2_class.h"
#include "dsp/TFFT4_class.h"
#include "job/WavMetadata.h"
#include "platform/Text.h"
#include "platform/WorkerPool.h"

namespace tavo {

namespace {

constexpr int kTagSearchBytes = 32768;
constexpr unsigned kExtensibleTag = 0xFFFE;  // WAVE_FORMAT_EXTENSIBLE
constexpr std::int32_t kMaxFmtBytes = 1024;  // the largest fmt chunk taken (cbSize is 16 bits, but no form needs more)
// The 14 bytes after the sub-format's tag in the GUIDs of the PCM and float sub-formats.
constexpr std::uint8_t kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Chunks the walk to the data chunk passes before it gives up (real files have a handful).
constexpr int kMaxWalkedChunks = 1024;

std::uint16_t le16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
std::uint32_t le32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

// A chunk id in the log: its 4 characters, up to a zero byte if it holds one.
std::string id_text(const char* id) { return std::string(id, strnlen(id, 4)); }

bool is_tag(const char* id, const char* tag) { return std::memcmp(id, tag, 4) == 0; }

// A chunk id is four printable characters; anything else is no chunk header.
bool is_chunk_id(const char* id) {
  return std::all_of(id, id + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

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
    send_report(r);
    return;
  }
  if (!format_supported()) {
    r.reason = unsupported_reason();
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

void CFILTER::run_list() {
  boxes().enable_convert(false);
  const std::vector<std::string> files = window_.file_list();
  const std::string in_dir = window_.in_dir();
  const std::string out_dir = window_.out_dir();
  const std::size_t n = files.size();
  const std::size_t step = settings.two_workers ? 2 : 1;
  for (std::size_t i = (worker == 2 ? 1 : 0); i < n; i += step) {
    // Asked to stop (the window closes): the entries not started yet are left alone.
    if (Terminated()) break;
    const std::string& entry = files[i];
    own_header = false;
    log(" ");
    log("start file=" + entry);
    const std::string stem = entry.size() >= 4 ? entry.substr(0, entry.size() - 4) : std::string();
    // An empty folder (a chosen path without one) means the current folder, not the root.
    boxes().set_paths(join_path(in_dir, entry), join_path(out_dir, stem + settings.suffix + ".wav"));
    report = JobReport{};
    const int file_no = static_cast<int>(i) + 1;
    JobReport begin;
    begin.step = JobReport::Step::Begin;
    begin.worker = worker == 2 ? 2 : 1;
    begin.file_no = file_no;
    begin.input_path = input_path();
    begin.output_path = output_path();
    send_report(begin);
    if (!read_wav_header(input_path(), true)) {
      report_pass(file_no, false);
      continue;
    }
    if (!format_supported()) {
      log("対応していません。");
      report.reason = unsupported_reason();
      report_pass(file_no, false);
      continue;
    }
    own_header = true;
    const bool ok = convert_file(file_no);
    report_pass(file_no, ok);
  }
  own_header = false;
  boxes().enable_convert(true);
}

void CFILTER::report_pass(int file_no, bool ok) {
  // A clipped file is never silent, in the window's log either.
  if (ok && report.clipped > 0) log("warning: " + clipping_text(report, 20.0 * std::log10(gain), "a volume (dB) of"));
  JobReport r = report;
  r.step = JobReport::Step::Convert;
  r.worker = worker == 2 ? 2 : 1;
  r.file_no = file_no;
  r.input_path = input_path();
  r.output_path = output_path();
  r.ok = ok;
  // A pass that did not convert failed, unless the output check chose to leave the file alone.
  if (ok)
    r.outcome = JobReport::Outcome::Converted;
  else if (r.outcome == JobReport::Outcome::Converted)
    r.outcome = JobReport::Outcome::Failed;
  send_report(r);
}

bool CFILTER::format_supported() const {
  // A zero (or absurd, above 2^31) rate would reach the passes as a divisor and a header value;
  // four times the rate (the overlap-add modes) must still be a rate the output header holds.
  if (!(nchannel == 1 || nchannel == 2) || freq <= 0 || 4 * static_cast<std::int64_t>(freq) > kMaxOutRate) return false;
  const unsigned bits = wfx.bits_per_sample;
  if (wfx.format_tag == 1 && (bits == 16 || bits == 24)) return true;
  if (!settings.more_formats) return false;
  // The other forms are read by their coding, so their frame size must be what it says.
  if (wfx.block_align != nchannel * bits / 8) return false;
  unsigned tag = wfx.format_tag;
  if (tag == kExtensibleTag) {
    if (!sub_format_known_ || valid_bits_ > bits) return false;
    tag = sub_format_;
  }
  if (tag == 1) return bits == 16 || bits == 24 || bits == 32;
  return tag == 3 && bits == 32;
}

SampleCoding CFILTER::in_coding() const {
  const unsigned tag = wfx.format_tag == kExtensibleTag ? sub_format_ : wfx.format_tag;
  if (tag == 3 && wfx.bits_per_sample == 32) return SampleCoding::Float32;
  if (wfx.bits_per_sample == 24) return SampleCoding::Int24;
  if (wfx.bits_per_sample == 32) return SampleCoding::Int32;
  return SampleCoding::Int16;
}

std::string CFILTER::unsupported_reason() const {
  if (format_supported()) return {};
  const unsigned bits = wfx.bits_per_sample;
  const unsigned tag = wfx.format_tag == kExtensibleTag && sub_format_known_ ? sub_format_ : wfx.format_tag;
  const std::string form = wfx.format_tag == kExtensibleTag ? "WAVE_FORMAT_EXTENSIBLE, " : "";
  // What the other readers take: the window's designed settings read 16- and 24-bit PCM only.
  const std::string takes = settings.more_formats ? "Tavo reads 16-, 24- and 32-bit PCM and 32-bit float"
                                          : "Tavo reads 16- and 24-bit PCM (and, with CheckBox19 as the "
                                            "command line has it, 32-bit PCM and float)";
  if (nchannel != 1 && nchannel != 2) return int_to_str(nchannel) + " channels; Tavo reads mono and stereo files";
  if (freq <= 0 || 4 * static_cast<std::int64_t>(freq) > kMaxOutRate)
    return "a sampling rate of " + int_to_str(static_cast<long long>(wfx.samples_per_sec)) + " Hz; Tavo reads 1 to " +
           int_to_str(kMaxOutRate / 4) + " Hz (four times the rate must fit the output header)";
  if (wfx.format_tag == kExtensibleTag && !sub_format_known_)
    return "a WAVE_FORMAT_EXTENSIBLE header whose sub-format is neither PCM nor float; " + takes;
  if (tag == 3) return form + int_to_str(bits) + "-bit float samples (format tag 3); " + takes;
  if (tag != 1) return "format tag " + int_to_str(tag) + "; " + takes;
  if (settings.more_formats && (bits == 16 || bits == 24 || bits == 32) && wfx.block_align != nchannel * bits / 8)
    return "a block align of " + int_to_str(wfx.block_align) + " bytes for " + int_to_str(nchannel) + " x " +
           int_to_str(bits) + "-bit samples";
  if (settings.more_formats && wfx.format_tag == kExtensibleTag && valid_bits_ > bits)
    return int_to_str(valid_bits_) + " valid bits in " + int_to_str(bits) + "-bit samples";
  return form + int_to_str(bits) + "-bit samples; " + takes;
}

// ---------------------------------------------------------------- header reader

void CFILTER::reset_header() {
  header_cut_ = false;
  std::memset(riff_id, 0, sizeof riff_id);
  std::memset(chunk_id, 0, sizeof chunk_id);
  riff_size = 0;
  fmt_size = 0;
  data_size = 0;
  freq = 0;
  nblock = 0;
  nbit = 0;
  nchannel = 0;
  navg = 0;
  wfx = WaveFormat{};
  sub_format_ = 0;
  sub_format_known_ = false;
  valid_bits_ = 0;
}

// A short read leaves the rest of `dst` as it was (zeroed by reset_header).
bool CFILTER::read_bytes(void* dst, std::size_t n) {
  const bool whole = file_read(fd_in, dst, n) == static_cast<long long>(n);
  if (!whole) header_cut_ = true;
  return whole;
}

std::int32_t CFILTER::read_i32() {
  std::uint8_t b[4] = {};
  read_bytes(b, 4);
  return static_cast<std::int32_t>(le32(b));
}

// Byte-by-byte search for `tag`; found means the file is positioned just after it. The file
// ending first is a failure, not a find.
bool CFILTER::find_tag(const char tag[4]) {
  char window[4] = {0, 0, 0, 0};
  for (int i = 0; i < kTagSearchBytes; ++i) {
    char c;
    if (file_read(fd_in, &c, 1) != 1) return false;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = c;
    if (is_tag(window, tag)) return true;
  }
  return false;
}

bool CFILTER::walk_to_data(long long& search_from, bool& not_data_logged) {
  if (is_tag(chunk_id + 10, "data")) return true;
  // The header is not trusted: a chunk is only taken when its id is printable and its body lies
  // inside the file (the data chunk's size may promise more: the passes read what is there).
  long long body = file_seek(fd_in, 0, SeekFrom::Current);
  const long long file_end = file_seek(fd_in, 0, SeekFrom::End);
  bool taken = !header_cut_ && is_chunk_id(chunk_id + 10);
  for (int n = 1;; ++n) {
    if (is_tag(chunk_id + 10, "fact")) {
      log("warning: fact chanck has");
    } else if (!not_data_logged) {
      log("error:head is not 'data' ");
      not_data_logged = true;
    }
    search_from = body;
    if (!taken || body < 0 || n > kMaxWalkedChunks) return false;

    // RIFF pads an odd-sized body to an even length; a writer that left the pad byte out is
    // recognised by "data" one byte early (a pad byte is zero, so a padded file never has it).
    const auto size = static_cast<std::uint32_t>(data_size);
    long long next = body + size + (size & 1U);
    char h[8];
    if ((size & 1U) && next + 7 <= file_end && file_seek(fd_in, next - 1, SeekFrom::Start) == next - 1 &&
        file_read(fd_in, h, 4) == 4 && is_tag(h, "data"))
      --next;
    if (next + 8 > file_end || file_seek(fd_in, next, SeekFrom::Start) != next || file_read(fd_in, h, 8) != 8)
      return false;
    const std::uint32_t next_size = le32(reinterpret_cast<const std::uint8_t*>(h + 4));
    const bool data = is_tag(h, "data");
    if (!is_chunk_id(h) || (!data && next + 8 + static_cast<long long>(next_size) > file_end)) return false;
    std::memcpy(chunk_id + 10, h, 4);
    data_size = next_size;
    log(id_text(chunk_id + 10));
    log(int_to_str(static_cast<std::int32_t>(next_size)));
    body = next + 8;
    if (data) return true;  // at its first sample byte
  }
}

bool CFILTER::read_wav_header(const std::string& path, bool close_after) {
  if (fd_in != kNoFile) {
    file_close(fd_in);
    fd_in = kNoFile;
  }
  // Nothing of an earlier file may survive into this one's fields.
  reset_header();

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

  read_bytes(riff_id, 4);
  log(id_text(riff_id));
  std::uint8_t b4[4] = {};
  read_bytes(b4, 4);
  riff_size = le32(b4);
  log(int_to_str(static_cast<std::int32_t>(riff_size)));
  read_bytes(chunk_id, 4);
  log(id_text(chunk_id));
  log("+sub chanck 1");
  read_bytes(chunk_id + 5, 4);
  log(id_text(chunk_id + 5));

  // RF64 (a RIFF file past 4 GiB): its ds64 chunk comes first and holds the 64-bit data size
  // that the data chunk's 32-bit field leaves at 0xFFFFFFFF.
  std::uint64_t ds64_data_bytes = 0;
  bool ds64 = false;
  if (settings.more_formats && is_tag(riff_id, "RF64") && is_tag(chunk_id + 5, "ds64")) {
    const auto size = static_cast<std::uint32_t>(read_i32());
    std::uint8_t body[24] = {};
    if (size >= 24 && read_bytes(body, 24)) {
      ds64 = true;
      for (int k = 7; k >= 0; --k) ds64_data_bytes = (ds64_data_bytes << 8) | body[8 + k];
      log(" ds64 data size=" + int_to_str(static_cast<long long>(ds64_data_bytes)));
      const long long rest = static_cast<long long>(size - 24) + (size & 1);
      if (rest > 0 && file_seek(fd_in, rest, SeekFrom::Current) < 0) header_cut_ = true;
      read_bytes(chunk_id + 5, 4);
      log(id_text(chunk_id + 5));
    }
  }

  if (!is_tag(chunk_id + 5, "fmt ")) {
    log("-error:head is not fmt");
    if (!find_tag("fmt ")) {
      log(" not find <fmt >");
      report.reason = "no fmt chunk near the start: not a WAV file";
      return false;
    }
    log(" find <fmt >");
  }

  fmt_size = read_i32();
  log(int_to_str(fmt_size));
  if (fmt_size > 20 && !(settings.more_formats && fmt_size <= kMaxFmtBytes)) {
    report.reason =
        "a fmt chunk of " + int_to_str(fmt_size) +
        " bytes (an extended header such as WAVE_FORMAT_EXTENSIBLE); Tavo reads the 16- and 18-byte PCM forms" +
        (settings.more_formats ? std::string() : " (and, with CheckBox19 as the command line has it, the extended ones)");
    window_.message_box("WaveFormAtex is bad", "ErrorMessage", MsgButtons::Ok,
                        extract_file_name(path) + ": " + report.reason);
    return false;
  }
  // Below 16 bytes the format fields would be missing (and a negative size is no size at all).
  if (fmt_size < 16) {
    report.reason = "a fmt chunk of " + int_to_str(fmt_size) + " bytes, too short for the format fields";
    window_.message_box("fmtチャンクの大きさが正しくありません。（16バイト未満）", "エラー", MsgButtons::Ok,
                        extract_file_name(path) + ": " + report.reason);
    return false;
  }
  if (fmt_size == 18) log("Warning: sub chank size is 18 ");

  // The designed forms are 16 to 20 bytes; an extended one is read up to its sub-format GUID and
  // the rest of it skipped by its size (padded to even, as every chunk).
  std::uint8_t body[40] = {};
  read_bytes(body, static_cast<std::size_t>(std::min<std::int32_t>(fmt_size, 40)));
  if (fmt_size > 20) {
    const long long rest = fmt_size - std::min<std::int32_t>(fmt_size, 40) + (fmt_size & 1);
    if (rest > 0 && file_seek(fd_in, rest, SeekFrom::Current) < 0) header_cut_ = true;
    valid_bits_ = le16(body + 18);
    sub_format_ = le16(body + 24);
    sub_format_known_ = fmt_size >= 40 && std::memcmp(body + 26, kSubFormatGuidTail, sizeof kSubFormatGuidTail) == 0;
  }
  wfx.format_tag = le16(body);
  wfx.channels = le16(body + 2);
  wfx.samples_per_sec = le32(body + 4);
  wfx.avg_bytes_per_sec = le32(body + 8);
  wfx.block_align = le16(body + 12);
  wfx.bits_per_sample = le16(body + 14);
  wfx.extra_size = le16(body + 16);
  wfx.spare[0] = body[18];
  wfx.spare[1] = body[19];

  freq = static_cast<std::int32_t>(wfx.samples_per_sec);
  log(" freq=" + int_to_str(freq));
  nchannel = static_cast<std::int16_t>(wfx.channels);
  log(" nchannel=" + int_to_str(nchannel));

  navg = wfx.avg_bytes_per_sec;
  log(" navg=" + int_to_str(static_cast<std::int32_t>(navg)));
  nblock = static_cast<std::int16_t>(wfx.block_align);
  log(" nblock=" + int_to_str(nblock));
  nbit = static_cast<std::int16_t>(wfx.bits_per_sample);
  log(" nbit=" + int_to_str(nbit));
  boxes().show_input(freq, nchannel, nbit);

  // The size field is unsigned on disk; the log keeps showing it as the signed number it always did.
  auto read_data_size = [this] {
    const auto raw = static_cast<std::uint32_t>(read_i32());
    data_size = raw;
    log(int_to_str(static_cast<std::int32_t>(raw)));
  };

  log("+sub chanck 2");
  read_bytes(chunk_id + 10, 4);
  log(id_text(chunk_id + 10));
  read_data_size();

  long long search_from = 0;
  bool not_data_logged = false;
  if (!walk_to_data(search_from, not_data_logged)) {
    // Chunks that cannot be followed: the data chunk is searched for byte by byte, from the body
    // of the last chunk taken.
    if (!not_data_logged) log("error:head is not 'data' ");
    if (file_seek(fd_in, search_from, SeekFrom::Start) != search_from || !find_tag("data")) {
      log(" not find <data>");
      report.reason = "no data chunk: no samples to convert";
      data_size = 0;
      return false;
    }
    log("data");
    read_data_size();
  }

  if (ds64 && data_size == 0xFFFFFFFFLL) data_size = static_cast<std::int64_t>(ds64_data_bytes & 0x7FFFFFFFFFFFFFFFULL);

  // A file that ends inside its chunk headers has no trustworthy data size (a cut size field
  // would be read as zero and give an empty output reported as converted).
  if (header_cut_) {
    log(" the file ends inside its header");
    report.reason = "the file ends inside its header (cut short?)";
    data_size = 0;
    return false;
  }

  if (close_after) {
    file_close(fd_in);
    fd_in = kNoFile;
  }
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
    report.reason = "the output exists and is skipped";
    return false;
  }
  // The previous output stays as it is until the new one is complete; it is replaced whole by
  // the rename at the end of the pass.
  if (window_.message_box("既に保存ファイルが存在します。削除します。OKですか？", "確認", MsgButtons::OkCancel,
                          out + " exists; replace it with the new output once that is complete?") == kMsgOk)
    return true;
  report.outcome = JobReport::Outcome::Declined;
  report.reason = "the output exists and was kept";
  return false;
}

bool CFILTER::create_output() {
  const std::string out = output_path();
  if (output_.create(out, pool_ != nullptr)) return true;
  log("error: cannot create the output file " + out + ": " + output_.error());
  if (fd_in != kNoFile) file_close(fd_in);
  fd_in = kNoFile;
  return false;
}

long long CFILTER::read_input(void* buffer, std::size_t bytes) {
  const long long got = file_read(fd_in, buffer, bytes);
  if (got < 0) log("error: cannot read the input file " + input_path() + ": " + file_error_text());
  return got;
}

void CFILTER::log_write_error(const std::string& why) {
  log("error: cannot write the output file " + output_path() + ": " + why);
}

std::uint8_t* CFILTER::output_buffer(std::size_t bytes) { return output_.buffer(bytes); }

namespace {

// 16-bit samples, the same channels, on a little-endian host: four at a time, widened exactly.
TAVO_SIMD_CLONES void decode_int16_le(const std::uint8_t* pcm, std::size_t samples, double* out) {
  using v4s = simd::i16x4;
  using v4i = simd::i32x4;
  using v4d = simd::f64x4;
  std::size_t i = 0;
  for (; i + 4 <= samples; i += 4) {
    v4s v;
    std::memcpy(&v, pcm + 2 * i, sizeof v);
    const v4d d = __builtin_convertvector(__builtin_convertvector(v, v4i), v4d);
    std::memcpy(out + i, &d, sizeof d);
  }
  for (; i < samples; ++i) {
    std::int16_t v;
    std::memcpy(&v, pcm + 2 * i, 2);
    out[i] = static_cast<double>(v);
  }
}

// Input samples -> frames of out_ch doubles: the same channels, two averaged to one, or one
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
  threads = n < 1 ? WorkerPool::default_threads() : n;
  if (threads < 2) {
    pool_.reset();
  } else if (!pool_ || pool_->threads() != threads) {
    pool_ = std::make_unique<WorkerPool>(threads);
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

bool CFILTER::append_metadata() {
  if (!settings.metadata) return true;
  std::vector<std::string> ids;
  const std::vector<std::uint8_t> chunks =
      collect_metadata(input_path(), static_cast<std::uint64_t>(std::max(freq, 0)),
                       static_cast<std::uint64_t>(std::max(output_.layout().rate, 0)), ids);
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
  const long long here = file_seek(fd_in, 0, SeekFrom::Current);
  const long long end = file_seek(fd_in, 0, SeekFrom::End);
  file_seek(fd_in, here, SeekFrom::Start);
  if (here < 0 || end < here) return data_size;
  return std::min<std::int64_t>(data_size, end - here);
}

bool CFILTER::open_output(std::uint64_t max_data_bytes, int channels, int rate, int out_bytes, const char* pass) {
  // Float samples when asked for, or kept from a float input; past 4 GiB an RF64 file when that
  // is allowed, else the refusal.
  OutLayout layout;
  layout.channels = channels;
  layout.rate = rate;
  layout.bytes_per_sample = out_bytes;
  layout.is_float =
      out_bytes == 4 && (settings.out_float || (settings.keeps_input_depth() && in_coding() == SampleCoding::Float32));
  if (!output_.choose_form(layout, max_data_bytes, settings.rf64, riff_limit_bytes)) {
    refuse_output_size();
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
    log("dither: none, the output has 32-bit samples");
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

bool CFILTER::write_header_at_start(std::uint64_t data_bytes) { return output_.patch_header(data_bytes); }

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
  std::vector<double>().swap(cbuf);
}

void CFILTER::close_io() {
  if (fd_in != kNoFile) {
    file_close(fd_in);
    fd_in = kNoFile;
  }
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
    use_fft4 = false;
  }
  if (use_fft2) {
    fft2.reset();
    use_fft2 = false;
  }
}

void CFILTER::close_files(TThread* /*sender*/) { close_io(); }

}  // namespace tavo
