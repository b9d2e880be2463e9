/*
 * Connects libsndfile to the job's byte sources and file handles: one half decodes a non-WAV input
 * to little-endian samples, the other encodes the job's little-endian bytes into a container. Each
 * half gives libsndfile an Io object as the user pointer of its virtual I/O callbacks. Those
 * callbacks return only counts or positions, so the first system error is stored in Io, and the
 * calling method looks there before it asks libsndfile for a reason. The LIST/INFO conversions and
 * the choice of container and format need no open file. An output is opened with a format from
 * container_format, written in whole frames, then closed, and only the close tells whether the
 * file is complete.
 */
#include "job/SndFile.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "platform/Text.h"

namespace tavo {

namespace {

// The header keeps the handle as void*, so its includers need no sndfile.h; this is the cast back.
SNDFILE* sf(void* p) { return static_cast<SNDFILE*>(p); }

// Each field's libsndfile string type and LIST/INFO id, in TextTags::Field order.
struct TagName {
  int sf_type;
  // Exactly four characters, as info_tags compares four and info_chunk copies four; nullptr must
  // be tested for first.
  const char* info;
};
// The array is sized by kCount, so a field added to the enum without a row here still compiles,
// with type 0 and a null id.
constexpr TagName kTagNames[TextTags::kCount] = {
    {SF_STR_TITLE, "INAM"},   {SF_STR_COPYRIGHT, "ICOP"}, {SF_STR_SOFTWARE, "ISFT"},    {SF_STR_ARTIST, "IART"},
    {SF_STR_COMMENT, "ICMT"}, {SF_STR_DATE, "ICRD"},      {SF_STR_ALBUM, "IPRD"},       {SF_STR_LICENSE, nullptr},
    {SF_STR_TRACKNUMBER, "ITRK"}, {SF_STR_GENRE, "IGNR"},
};

// Joined by shifts, so neither the host's byte order nor the alignment of b matters: 04 01 00 00
// gives 4 + 256 = 260.
std::uint32_t get32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Changes ASCII letters only, whatever the locale; the bytes of a UTF-8 name stay as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The extension of the last name in `path`, lower case and without its dot; empty without one.
std::string extension_of(const std::string& path) {
  const std::string name = extract_file_name(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a name, not an extension: ".flac" gives an empty string, "a.b.FLAC" gives
  // "flac", and "a." gives an empty string too.
  return dot == std::string::npos || dot == 0 ? std::string() : lower(name.substr(dot + 1));
}

// Integer samples' depth of each coding libsndfile decodes to integers without loss; 0 for none.
int integer_bits(int sub) {
  switch (sub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8: return 8;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_DWVW_N:
    // 20-bit samples are reported at the next depth up, so that none of their bits are lost.
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32: return 32;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    // The 24, 32 and 40 in these ADPCM names are bit rates in kbit/s, not sample depths.
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16: return 16;
    // Zero makes SndfileInput::open set a refusal, so a coding that is not listed above is refused
    // as lossy.
    default: return 0;
  }
}

// libsndfile's own name of a format (major or sub), or an empty string.
std::string format_info_name(int format) {
  SF_FORMAT_INFO info{};
  info.format = format;
  // The null handle makes this a question to the library itself, so it works with no file open.
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) return {};
  return info.name;
}

std::string coding_text(int sub, int bits) {
  if (sub == SF_FORMAT_FLOAT) return "32-bit float";
  if (sub == SF_FORMAT_DOUBLE) return "64-bit float";
  // The range test relies on libsndfile numbering its PCM sub formats consecutively from PCM_S8 to
  // PCM_U8.
  if (sub >= SF_FORMAT_PCM_S8 && sub <= SF_FORMAT_PCM_U8) return int_to_str(bits) + "-bit PCM";
  const std::string name = format_info_name(sub);
  return name.empty() ? "coding " + int_to_str(sub) : name;
}

const char* form_text(OutForm f) {
  switch (f) {
    case OutForm::Int16: return "16-bit PCM";
    case OutForm::Int24: return "24-bit PCM";
    case OutForm::Int32: return "32-bit PCM";
    case OutForm::Float32: return "32-bit float";
    case OutForm::Float64: break;
  }
  return "64-bit float";
}

int sub_format_of(OutForm f) {
  switch (f) {
    case OutForm::Int16: return SF_FORMAT_PCM_16;
    case OutForm::Int24: return SF_FORMAT_PCM_24;
    case OutForm::Int32: return SF_FORMAT_PCM_32;
    case OutForm::Float32: return SF_FORMAT_FLOAT;
    case OutForm::Float64: break;
  }
  return SF_FORMAT_DOUBLE;
}

// Checks only the three values filled in here and opens nothing, so container_format can probe
// with it freely.
bool format_ok(int format, int channels, int rate) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  return sf_format_check(&info) != 0;
}

}  // namespace

// ---------------------------------------------------------------- text

const char* info_id(TextTags::Field f) { return kTagNames[f].info; }

// Walks the chunks by their headers: 8 bytes of id and size, the data, and a pad byte when the
// size is odd. Damaged sizes end the walk and what was found up to there is returned.
TextTags info_tags(const std::vector<std::uint8_t>& chunks) {
  TextTags tags;
  std::size_t at = 0;
  while (at + 8 <= chunks.size()) {
    const std::uint8_t* c = chunks.data() + at;
    const std::size_t size = get32(c + 4);
    // Compared by subtraction, which cannot wrap because the loop condition guarantees the 8
    // header bytes; a chunk cut short ends the walk.
    if (size > chunks.size() - at - 8) break;
    if (std::memcmp(c, "LIST", 4) == 0 && size >= 4 && std::memcmp(c + 8, "INFO", 4) == 0) {
      // p counts from the chunk's start: 12 skips "LIST", the size and "INFO", and the chunk ends
      // at size + 8. With the single title "Tavo" the size is 18: the entry has n = 5 with its
      // NUL, 6 bytes are left for it, and p moves to 12 + 8 + 5 + 1 = 26, the end.
      for (std::size_t p = 12; p + 8 <= size + 8;) {
        const std::uint8_t* s = c + p;
        const std::size_t n = get32(s + 4);
        if (n > size + 8 - p - 8) break;
        std::string text(reinterpret_cast<const char*>(s + 8), n);
        // The stored length counts the closing NUL, and the text ends at the first one.
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        // The first non-empty text of a field is kept; later entries with the same id are ignored.
        for (int f = 0; f < TextTags::kCount; ++f)
          if (kTagNames[f].info != nullptr && std::memcmp(s, kTagNames[f].info, 4) == 0 && tags.text[f].empty())
            tags.text[f] = text;
        p += 8 + n + (n & 1);
      }
      // Only the first INFO list counts, even if it gave no text. Lists of another type fall
      // through and are skipped like other chunks.
      return tags;
    }
    at += 8 + size + (size & 1);
  }
  return tags;
}

std::vector<std::uint8_t> info_chunk(const TextTags& tags) {
  std::vector<std::uint8_t> body = {'I', 'N', 'F', 'O'};
  for (int f = 0; f < TextTags::kCount; ++f) {
    const std::string& t = tags.text[f];
    if (t.empty() || kTagNames[f].info == nullptr) continue;
    body.insert(body.end(), kTagNames[f].info, kTagNames[f].info + 4);
    // The size counts the closing NUL but not the pad byte: "abcd" is stored with size 5 and takes
    // 6 bytes, "abc" with size 4 takes 4.
    put32(body, static_cast<std::uint32_t>(t.size() + 1));
    body.insert(body.end(), t.begin(), t.end());
    body.push_back(0);
    if ((t.size() + 1) & 1) body.push_back(0);
  }
  // Only "INFO" itself is there: no field had both a text and an id, so no chunk is made.
  if (body.size() == 4) return {};
  std::vector<std::uint8_t> chunk = {'L', 'I', 'S', 'T'};
  // Each entry was padded to an even length, so the body is even and the chunk needs no pad byte
  // of its own.
  put32(chunk, static_cast<std::uint32_t>(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

// ---------------------------------------------------------------- containers by name

int container_for_name(const std::string& path) {
  const std::string ext = extension_of(path);
  if (ext.empty() || ext == "wav" || ext == "wave") return 0;
  // libsndfile gives one extension per container, so the other spellings have to be named here,
  // before the search.
  if (ext == "aif" || ext == "aiff" || ext == "aifc") return SF_FORMAT_AIFF;
  if (ext == "snd") return SF_FORMAT_AU;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The format field goes in as the index and comes back as the container's format.
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || info.extension == nullptr) continue;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // WAV in every form is Tavo's own writer's; raw samples have no container, and the lossy
    // ones are not written.
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_RAW ||
        major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG)
      continue;
    if (ext == lower(info.extension)) return major;
  }
  // An unknown extension is no error: 0 sends the name to the WAV writer.
  return 0;
}

std::string container_extension(const std::string& path) {
  return container_for_name(path) != 0 ? extension_of(path) : std::string();
}

// The mask lets callers pass a full format as well as a bare major one.
std::string container_name(int major) {
  switch (major & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC: return "FLAC";
    case SF_FORMAT_AIFF: return "AIFF";
    case SF_FORMAT_W64: return "W64";
    case SF_FORMAT_CAF: return "CAF";
    case SF_FORMAT_AU: return "AU";
    default: break;
  }
  const std::string name = format_info_name(major & SF_FORMAT_TYPEMASK);
  return name.empty() ? "this container" : name;
}

// AIFF, for one, keeps its sizes in 32-bit fields and so is not among these.
bool container_is_large(int major) {
  const int m = major & SF_FORMAT_TYPEMASK;
  return m == SF_FORMAT_W64 || m == SF_FORMAT_CAF || m == SF_FORMAT_FLAC || m == SF_FORMAT_RF64;
}

int container_format(int major, OutForm form, int channels, int rate, std::string& why) {
  const int m = major & SF_FORMAT_TYPEMASK;
  const int format = m | sub_format_of(form);
  if (format_ok(format, channels, rate)) return format;
  // Tells which part was refused. If the same sample form passes at 44100 Hz in stereo or mono,
  // the channels or the rate are at fault; otherwise it is the form. Float samples for FLAC fail
  // here too, and go on to the list of forms it does hold.
  if (format_ok(format, 2, 44100) || format_ok(format, 1, 44100)) {
    why = "a " + container_name(m) + " file cannot hold " + int_to_str(channels) + " channels at " +
          int_to_str(rate) + " Hz; write it as .wav, .w64 or .caf";
    return 0;
  }
  // What it does hold, for the message.
  std::string holds;
  // Probed with the channels and rate asked for, so the message offers only forms that would work
  // for this job; if none does, the bracketed part is left out.
  for (OutForm f : {OutForm::Int16, OutForm::Int24, OutForm::Int32, OutForm::Float32, OutForm::Float64}) {
    if (!format_ok(m | sub_format_of(f), channels, rate)) continue;
    holds += (holds.empty() ? "" : ", ") + std::string(form_text(f));
  }
  why = "a " + container_name(m) + " file holds no " + form_text(form) + " samples" +
        (holds.empty() ? std::string() : " (it holds " + holds + ")") +
        "; give --bits for one it holds, or another container (.wav, .w64, .caf)";
  return 0;
}

// ---------------------------------------------------------------- input

struct SndfileInput::Io {
  // Not owned; the source has to outlive the SndfileInput, as libsndfile reads through it until
  // sf_close.
  ByteSource* src = nullptr;
  bool failed = false;
  std::string error;

  static sf_count_t length(void* u) {
    Io& io = *static_cast<Io*>(u);
    const long long n = io.src->size();
    if (n < 0) io.fail();
    return n < 0 ? 0 : n;
  }
  // The source is moved by absolute position, so the start, current and end cases are reduced to a
  // base plus the offset; SEEK_SET leaves the base at 0.
  static sf_count_t seek(sf_count_t offset, int whence, void* u) {
    Io& io = *static_cast<Io*>(u);
    long long base = 0;
    if (whence == SEEK_CUR) base = io.src->position();
    if (whence == SEEK_END) base = io.src->size();
    if (base < 0) return -1;
    return io.src->seek(base + offset);
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* u) {
    Io& io = *static_cast<Io*>(u);
    const long long got = io.src->read(ptr, static_cast<std::size_t>(count));
    if (got < 0) {
      // Returning 0 looks like the end of the file to libsndfile; the flag is what lets open() and
      // read() tell a failed read from the end.
      io.fail();
      return 0;
    }
    return got;
  }
  // Fills its slot in the callback table; an input accepts no bytes.
  static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t tell(void* u) { return static_cast<Io*>(u)->src->position(); }
  // Keeps the first reason, since libsndfile may go on calling after a failure. The flag is not
  // cleared again, so each later read() reports failure too.
  void fail() {
    if (!failed) error = src->error_text();
    failed = true;
  }
};

SndfileInput::~SndfileInput() {
  // Runs before the members are destroyed, so the callbacks still find io_ if closing calls them.
  if (sf_ != nullptr) sf_close(sf(sf_));
}

std::unique_ptr<SndfileInput> SndfileInput::open(ByteSource& source, std::string& error, bool& read_failed) {
  read_failed = false;
  std::unique_ptr<SndfileInput> in(new SndfileInput);
  in->io_ = std::make_unique<Io>();
  in->io_->src = &source;
  if (source.seek(0) != 0) {
    error = source.error_text();
    read_failed = true;
    return nullptr;
  }
  // The table may be a local because libsndfile copies it on opening; it keeps only the pointer to
  // Io, which therefore lives on the heap.
  SF_VIRTUAL_IO vio{&Io::length, &Io::seek, &Io::read, &Io::write, &Io::tell};
  SF_INFO info{};
  auto opened = [&] {
    // Cleared on each call, as the lambda may run twice and libsndfile should not see the first
    // opening's values.
    info = SF_INFO{};
    in->sf_ = sf_open_virtual(&vio, SFM_READ, &info, in->io_.get());
    if (in->sf_ != nullptr) return true;
    read_failed = in->io_->failed;
    // With no handle after a failed opening, the null argument asks for the library's last opening
    // error.
    error = read_failed ? in->io_->error : sf_strerror(nullptr);
    return false;
  };
  if (!opened()) return nullptr;
  long long frames = info.frames;
  if (frames <= 0 || frames == SF_COUNT_MAX) {
    // A stream that does not say its length (a FLAC file written to a pipe): its frames are
    // counted by reading it through once, then it is opened again at its start.
    std::vector<double> scratch(static_cast<std::size_t>(std::max(info.channels, 1)) * 16384);
    frames = 0;
    // Starts at 1 only to enter the loop; a count of 0 ends it, whether from the end or from an
    // error, which the check below tells apart.
    for (sf_count_t got = 1; got > 0;) {
      got = sf_readf_double(sf(in->sf_), scratch.data(), 16384);
      frames += got;
    }
    const bool failed = in->io_->failed || sf_error(sf(in->sf_)) != SF_ERR_NO_ERROR;
    if (failed) {
      read_failed = in->io_->failed;
      error = read_failed ? in->io_->error : sf_strerror(sf(in->sf_));
    }
    sf_close(sf(in->sf_));
    in->sf_ = nullptr;
    // The order matters: the source is rewound only after the old handle is closed, and reopened
    // only after the rewind succeeded.
    if (failed || source.seek(0) != 0 || !opened()) {
      if (!failed && error.empty()) error = source.error_text();
      return nullptr;
    }
  }
  SndfileFormat& f = in->format_;
  f.format = info.format;
  f.channels = info.channels;
  f.rate = info.samplerate;
  // The local count, not info.frames: after a reopening, info again holds the unknown length.
  f.frames = frames;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int sub = info.format & SF_FORMAT_SUBMASK;
  f.container = container_name(major);
  if (major == SF_FORMAT_AIFF && sub != SF_FORMAT_PCM_16 && sub != SF_FORMAT_PCM_24 && sub != SF_FORMAT_PCM_32 &&
      sub != SF_FORMAT_PCM_S8)
    f.container = "AIFF-C";
  if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
    f.is_float = true;
    f.bits = sub == SF_FORMAT_FLOAT ? 32 : 64;
    f.coding = sub == SF_FORMAT_FLOAT ? SampleCoding::Float32 : SampleCoding::Float64;
  } else {
    f.bits = integer_bits(sub);
    // Used for every integer depth, with bits telling the true one. A 16-bit sample of 1 arrives
    // as 65536, which from_int32 scales back to 1.0; an 8-bit 1 arrives as 2^24 and becomes 256.0.
    f.coding = SampleCoding::Int32;
  }
  f.coding_name = coding_text(sub, f.bits);
  if (f.bits == 0) {
    // Vorbis, Opus, MPEG: decoded to floats that depend on the decoder, not the samples a file
    // was made from.
    f.refusal = "lossy " + f.coding_name + " samples; convert it with ffmpeg first";
  }
  // A lossy input is returned as well, not null, so the caller has to look at format().refusal
  // before using its samples.
  return in;
}

// dst needs room for frames * frame_bytes() bytes and the alignment of the sample type, as
// libsndfile writes floats, doubles or ints straight into it.
long long SndfileInput::read(std::uint8_t* dst, long long frames) {
  sf_count_t got = 0;
  if (format_.coding == SampleCoding::Float32)
    got = sf_readf_float(sf(sf_), reinterpret_cast<float*>(dst), frames);
  else if (format_.coding == SampleCoding::Float64)
    got = sf_readf_double(sf(sf_), reinterpret_cast<double*>(dst), frames);
  else
    got = sf_readf_int(sf(sf_), reinterpret_cast<int*>(dst), frames);
  if (io_->failed) {
    error_ = io_->error;
    return -1;
  }
  // A short count alone is the normal end of the file; only with an error set is it a failure.
  if (got < frames && sf_error(sf(sf_)) != SF_ERR_NO_ERROR) {
    error_ = sf_strerror(sf(sf_));
    return -1;
  }
  if constexpr (std::endian::native == std::endian::big) {
    // The decoders read little-endian bytes.
    const int width = coding_bytes(format_.coding);
    const std::size_t n = static_cast<std::size_t>(got) * static_cast<std::size_t>(format_.channels);
    for (std::size_t i = 0; i < n; ++i) std::reverse(dst + width * i, dst + width * (i + 1));
  }
  return got;
}

bool SndfileInput::seek(long long frame) { return sf_seek(sf(sf_), frame, SEEK_SET) == frame; }

TextTags SndfileInput::tags() const {
  TextTags tags;
  for (int f = 0; f < TextTags::kCount; ++f) {
    const char* s = sf_get_string(sf(sf_), kTagNames[f].sf_type);
    if (s != nullptr) tags.text[f] = s;
  }
  return tags;
}

// ---------------------------------------------------------------- output

struct SndfileOutput::Io {
  FileHandle h = kNoFile;
  bool failed = false;
  std::string error;

  static sf_count_t length(void* u) {
    Io& io = *static_cast<Io*>(u);
    // The size is found by moving to the end, so the position is put back; otherwise libsndfile's
    // next write would land at the wrong place.
    const long long here = file_seek(io.h, 0, SeekFrom::Current);
    const long long end = file_seek(io.h, 0, SeekFrom::End);
    if (here < 0 || end < 0 || file_seek(io.h, here, SeekFrom::Start) < 0) {
      io.fail();
      return 0;
    }
    return end;
  }
  static sf_count_t seek(sf_count_t offset, int whence, void* u) {
    Io& io = *static_cast<Io*>(u);
    const SeekFrom from = whence == SEEK_CUR ? SeekFrom::Current : whence == SEEK_END ? SeekFrom::End : SeekFrom::Start;
    const long long at = file_seek(io.h, offset, from);
    if (at < 0) io.fail();
    return at;
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* u) {
    Io& io = *static_cast<Io*>(u);
    const long long got = file_read(io.h, ptr, static_cast<std::size_t>(count));
    if (got < 0) {
      io.fail();
      return 0;
    }
    return got;
  }
  static sf_count_t write(const void* ptr, sf_count_t count, void* u) {
    Io& io = *static_cast<Io*>(u);
    const long long put = file_write(io.h, ptr, static_cast<std::size_t>(count));
    // A partial write, as on a full disk, counts as a failure, not as something to continue.
    if (put != count) {
      io.fail();
      return 0;
    }
    return put;
  }
  static sf_count_t tell(void* u) { return file_seek(static_cast<Io*>(u)->h, 0, SeekFrom::Current); }
  void fail() {
    if (!failed) error = file_error_text();
    failed = true;
  }
};

// Closes a file left open but cannot report the outcome; call close() first to learn whether the
// file is complete.
SndfileOutput::~SndfileOutput() { close(); }

std::unique_ptr<SndfileOutput> SndfileOutput::open(FileHandle h, int format, int channels, int rate,
                                                   const TextTags& tags, std::string& error) {
  std::unique_ptr<SndfileOutput> out(new SndfileOutput);
  out->io_ = std::make_unique<Io>();
  out->io_->h = h;
  out->channels_ = channels;
  SF_VIRTUAL_IO vio{&Io::length, &Io::seek, &Io::read, &Io::write, &Io::tell};
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  out->sf_ = sf_open_virtual(&vio, SFM_WRITE, &info, out->io_.get());
  if (out->sf_ == nullptr) {
    error = out->io_->failed ? out->io_->error : sf_strerror(nullptr);
    // Keeps the destructor's close() from passing the null handle to sf_close.
    out->closed_ = true;
    return nullptr;
  }
  // A float file's PEAK chunk holds the time it was written: the same conversion would not give
  // the same bytes twice.
  sf_command(sf(out->sf_), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // The text goes in before any sample: FLAC writes its comments with its first frames.
  for (int f = 0; f < TextTags::kCount; ++f) {
    const std::string& t = tags.text[f];
    if (!t.empty()) sf_set_string(sf(out->sf_), kTagNames[f].sf_type, t.c_str());
  }
  return out;
}

bool SndfileOutput::write(const std::uint8_t* bytes, std::size_t n, OutForm form) {
  const auto width = static_cast<std::size_t>(out_form_bytes(form));
  // Both divisions round down, so n must be a whole number of frames: bytes beyond the last whole
  // one are not written.
  const std::size_t samples = n / width;
  const auto frames = static_cast<sf_count_t>(samples / static_cast<std::size_t>(channels_));
  sf_count_t put = 0;
  // Little-endian bytes to the host's numbers: the integers with the sample in their top bits,
  // as libsndfile takes them for any depth.
  auto le = [bytes](std::size_t at, int count) {
    std::uint64_t v = 0;
    for (int k = count - 1; k >= 0; --k) v = (v << 8) | bytes[at + static_cast<std::size_t>(k)];
    return v;
  };
  if (form == OutForm::Float32) {
    // The buffers are members so that repeated writes reuse their memory.
    floats_.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
      const auto u = static_cast<std::uint32_t>(le(4 * i, 4));
      std::memcpy(&floats_[i], &u, 4);
    }
    put = sf_writef_float(sf(sf_), floats_.data(), frames);
  } else if (form == OutForm::Float64) {
    doubles_.resize(samples);
    for (std::size_t i = 0; i < samples; ++i) {
      const std::uint64_t u = le(8 * i, 8);
      std::memcpy(&doubles_[i], &u, 8);
    }
    put = sf_writef_double(sf(sf_), doubles_.data(), frames);
  } else {
    ints_.resize(samples);
    // The shift is 16 for 2-byte samples, 8 for 3-byte and 0 for 4-byte ones. It also sets the
    // sign: FF FF becomes FFFF0000, which is -65536, the 16-bit -1 in the top bits.
    const int shift = 8 * (4 - static_cast<int>(width));
    for (std::size_t i = 0; i < samples; ++i)
      ints_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(le(width * i, static_cast<int>(width))) << shift);
    put = sf_writef_int(sf(sf_), ints_.data(), frames);
  }
  // The flag is tested along with the count, so a failure recorded in a callback fails the write
  // even when libsndfile reports all frames taken.
  if (put == frames && !io_->failed) return true;
  error_ = io_->failed ? io_->error : sf_strerror(sf(sf_));
  return false;
}

bool SndfileOutput::close() {
  if (closed_) return close_ok_;
  closed_ = true;
  // Closing can still write through the callbacks, so io_ must be alive here and its flag is read
  // only afterwards. The file handle itself stays open for the caller.
  const int rc = sf_close(sf(sf_));
  sf_ = nullptr;
  close_ok_ = rc == 0 && !io_->failed;
  // The libsndfile handle is gone by now, so its message is looked up from the return code.
  if (!close_ok_) error_ = io_->failed ? io_->error : sf_error_number(rc);
  return close_ok_;
}

}  // namespace tavo
