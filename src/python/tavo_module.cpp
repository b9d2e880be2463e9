// The Python module `tavo`: numpy arrays through libtavo's C API (include/tavo/tavo.h), so its
// samples are the library's. 1-D arrays are mono, 2-D ones frames x channels; float32 stays
// float32 and float64 float64. The interpreter's lock is released while the library computes;
// one Resampler's calls are serialised by its own mutex, as the C API wants one thread at a time.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <tavo/tavo.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// tavo.Error, kept for the life of the process (no reference dropped after the interpreter ends).
PyObject* g_error = nullptr;

// A failed C call as a Python exception: bad arguments as ValueError with the library's sentence,
// anything else as tavo.Error (its `code` the tavo_error).
[[noreturn]] void raise(int code) {
  // The library's own sentence is copied into a string first; the general text for the code stands
  // in only when that sentence is empty.
  std::string why = tavo_last_error();
  if (why.empty()) why = tavo_error_message(code);
  switch (code) {
    case TAVO_ERR_RATE:
    case TAVO_ERR_CHANNELS:
    case TAVO_ERR_CONFIG:
    case TAVO_ERR_UNSUPPORTED:
      throw py::value_error(why);
    default: {
      // The exception object is made by calling the class, so that `code` can be set on it before
      // it is raised. PyErr_SetObject then makes it the interpreter's pending error, which
      // error_already_set picks up. All of this needs the interpreter's lock.
      py::object e = py::handle(g_error)(why);
      e.attr("code") = code;
      PyErr_SetObject(g_error, e.ptr());
      throw py::error_already_set();
    }
  }
}

// Call this with the interpreter's lock held, since a failure builds Python objects. That is why
// the callers below keep the code in a variable and check it only after their unlocked block has
// ended.
void check(int code) {
  if (code != TAVO_OK) raise(code);
}

// A number the config's int32 cannot hold; the library judges the others, with its own sentence.
int32_t int32_arg(const char* name, long long v) {
  // Without this test the cast would wrap: 3000000000 would reach the library as -1294967296. A
  // value such as -5 fits and passes through.
  if (v < INT32_MIN || v > INT32_MAX) throw py::value_error(std::string(name) + " " + std::to_string(v) + " is out of range");
  return static_cast<int32_t>(v);
}

tavo_config spec_of(long long in_rate, long long out_rate, long long channels, const std::string& quality,
                    const std::optional<std::string>& engine, long long threads, bool min_phase) {
  // The braces zero every field, so one that is not assigned below reaches the library as 0 and
  // not as stack garbage.
  tavo_config s{};
  s.in_rate = int32_arg("in_rate", in_rate);
  s.out_rate = int32_arg("out_rate", out_rate);
  s.channels = int32_arg("channels", channels);
  if (quality == "precise") s.quality = TAVO_PRECISE;
  else if (quality == "classic") s.quality = TAVO_CLASSIC;
  else throw py::value_error("quality is '" + quality + "'; it is \"precise\" or \"classic\"");
  // None from Python arrives as an empty optional and means the same as "auto".
  const std::string e = engine.value_or("auto");
  if (e == "auto") s.engine = TAVO_ENGINE_AUTO;
  else if (e == "fft") s.engine = TAVO_ENGINE_FFT2X;
  else if (e == "ola") s.engine = TAVO_ENGINE_OLA4X;
  else if (e == "sinc") s.engine = TAVO_ENGINE_SINC;
  else throw py::value_error("engine is '" + e + "'; it is None (by the rate), \"fft\", \"ola\" or \"sinc\"");
  s.threads = int32_arg("threads", threads);
  s.min_phase = min_phase ? 1 : 0;
  return s;
}

// Kind and size alone decide, not byte order, so a big-endian float32 array counts as float32 too;
// samples_of then converts it to the native type.
bool is_float32(const py::dtype& d) { return d.kind() == 'f' && d.itemsize() == 4; }
bool is_float64(const py::dtype& d) { return d.kind() == 'f' && d.itemsize() == 8; }

// The samples as a C-contiguous array: float32 stays so, float64 and Python sequences of numbers
// become float64; integer samples are refused (their full scale is not the floats' +-1.0).
py::array samples_of(const py::object& x, std::optional<py::dtype> want = std::nullopt) {
  py::array a = py::isinstance<py::array>(x) ? py::reinterpret_borrow<py::array>(x)
                                             : py::array(py::module_::import("numpy").attr("asarray")(x));
  // An integer array made here from a plain list such as [0, 1, 0] passes, while an integer array
  // the caller handed over is refused. Unsigned, boolean and complex kinds are refused either way.
  const char kind = a.dtype().kind();
  if (kind != 'f' && !(kind == 'i' && !py::isinstance<py::array>(x)))
    throw py::type_error("the samples are " + a.dtype().attr("name").cast<std::string>() +
                         "; tavo takes float32 or float64 (full scale +-1.0)");
  // A stream passes its own dtype as `want`, and every chunk is converted to it. Without one,
  // float32 stays and any other float width, float16 for example, becomes float64.
  py::dtype to = want ? *want : is_float32(a.dtype()) ? py::dtype::of<float>() : py::dtype::of<double>();
  if (a.ndim() != 1 && a.ndim() != 2)
    throw py::value_error("the samples have " + std::to_string(a.ndim()) +
                          " dimensions; they are 1-D (mono) or 2-D (frames x channels)");
  // With copy=False an array that already has the dtype and C order is passed on without copying.
  // Transposed or strided input is packed, because the C calls read the frames through one bare
  // pointer.
  return py::array::ensure(a.attr("astype")(to, py::arg("order") = "C", py::arg("copy") = false),
                           py::array::c_style);
}

// The 1-D form has no place for a channel count, so it is right for mono only; both callers see to
// that. Mono given as frames x 1 stays 2-D.
std::vector<py::ssize_t> shape_of(size_t frames, int channels, bool two_d) {
  if (two_d) return {static_cast<py::ssize_t>(frames), channels};
  return {static_cast<py::ssize_t>(frames)};
}

// T must be the dtype of x, as the data pointer is cast without a check; resample() chooses it.
template <typename T>
py::array resample_as(const tavo_config& s, const py::array& x) {
  const size_t n = static_cast<size_t>(x.shape(0));
  const size_t cap = tavo_output_frames(&s, n);
  if (cap == SIZE_MAX) throw py::value_error(std::to_string(n) + " frames would make more than 2^62 output frames");
  py::array_t<T> out(shape_of(cap, s.channels, x.ndim() == 2));
  // Both pointers are fetched while the interpreter's lock is still held; the unlocked block then
  // touches plain memory only. The arrays stay alive through the references held by this call and
  // its caller.
  const T* in = static_cast<const T*>(x.data());
  T* o = out.mutable_data();
  size_t got = 0;
  int code;
  {
    py::gil_scoped_release unlocked;
    if constexpr (std::is_same_v<T, float>) code = tavo_resample_float(&s, in, n, o, cap, &got);
    else code = tavo_resample_double(&s, in, n, o, cap, &got);
  }
  check(code);
  return out;
}

// The samples are converted first because the channel count comes from their shape: 1000 x 2 means
// two channels. After samples_of the dtype is float32 or float64, so the two-way choice at the end
// is complete.
py::array resample(const py::object& x, long long in_rate, long long out_rate, const std::string& quality,
                   const std::optional<std::string>& engine, long long threads, bool min_phase) {
  const py::array a = samples_of(x);
  const long long channels = a.ndim() == 2 ? a.shape(1) : 1;
  const tavo_config s = spec_of(in_rate, out_rate, channels, quality, engine, threads, min_phase);
  return is_float32(a.dtype()) ? resample_as<float>(s, a) : resample_as<double>(s, a);
}

// A stream: process() gives the frames that are ready, finish() the rest.
class Resampler {
 public:
  Resampler(long long in_rate, long long out_rate, long long channels, const py::object& dtype,
            const std::string& quality, const std::optional<std::string>& engine, long long threads, bool min_phase)
      : spec_(spec_of(in_rate, out_rate, channels, quality, engine, threads, min_phase)) {
    // Takes whatever numpy.dtype() accepts: a type, a name or a dtype object.
    const py::dtype d = py::dtype::from_args(dtype);
    if (is_float32(d)) dtype_ = py::dtype::of<float>();
    else if (is_float64(d)) dtype_ = py::dtype::of<double>();
    else throw py::type_error("dtype is " + d.attr("name").cast<std::string>() + "; a Resampler takes float32 or float64");
    // A finish() before any chunk still needs a layout: 1-D for mono, 2-D otherwise. Each accepted
    // chunk replaces this.
    two_d_ = spec_.channels > 1;
    // This comes last because the destructor does not run when a constructor throws: once the
    // handle exists, nothing after it can fail and leak it.
    check(tavo_create(&spec_, &r_));
  }
  ~Resampler() { tavo_destroy(r_); }
  // The object owns the handle, and a copy would destroy it a second time.
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  py::array process(const py::object& chunk) {
    const py::array a = samples_of(chunk, dtype_);
    const long long channels = a.ndim() == 2 ? a.shape(1) : 1;
    // A 1-D chunk counts as one channel, so interleaved stereo in a flat array is refused instead
    // of being read as mono.
    if (channels != spec_.channels)
      throw py::value_error("a chunk of " + std::to_string(channels) + " channels (" +
                            (a.ndim() == 2 ? "2-D" : "1-D") + ") for a resampler of " +
                            std::to_string(spec_.channels) + "; give frames x channels");
    // The result takes the layout of the latest chunk, and finish() keeps it: a mono stream fed
    // frames x 1 returns frames x 1.
    two_d_ = a.ndim() == 2;
    return run(a.data(), static_cast<size_t>(a.shape(0)), false);
  }

  py::array finish() { return run(nullptr, 0, true); }

  size_t latency() const { return tavo_latency(r_); }
  int32_t in_rate() const { return spec_.in_rate; }
  int32_t out_rate() const { return spec_.out_rate; }
  int32_t channels() const { return spec_.channels; }
  py::dtype dtype() const { return dtype_; }

 private:
  // `in` must hold n frames of the stream's dtype, which process() ensures by converting; when
  // finishing it is not read and may be null.
  py::array run(const void* in, size_t n, bool finishing) {
    const bool f32 = is_float32(dtype_);
    // Bytes per frame, for example 8 for float32 stereo; it turns frame counts into scratch sizes.
    const size_t width = (f32 ? sizeof(float) : sizeof(double)) * static_cast<size_t>(spec_.channels);
    size_t got = 0;
    int code = TAVO_OK;
    bool too_long = false;
    {
      // The interpreter's lock must go before the mutex is taken. A thread waiting for the mutex
      // with that lock held would block the mutex's owner, which needs the lock back to return.
      // Leaving the block undoes them in reverse order.
      py::gil_scoped_release unlocked;
      std::lock_guard<std::mutex> one_at_a_time(mutex_);
      const size_t cap = tavo_max_output(r_, n);
      // Tested before the multiplication by the frame width, which would overflow; the flag
      // carries the result out, so that the exception is raised with the interpreter's lock held.
      if (cap == SIZE_MAX) {
        too_long = true;
      } else {
        // The room the call needs; what it writes is usually far less and is copied out.
        if (scratch_.size() < cap * width) scratch_.resize(cap * width);
        // Taken after the resize, which may move the buffer.
        void* o = scratch_.data();
        if (f32)
          code = finishing ? tavo_finish_float(r_, static_cast<float*>(o), cap, &got)
                           : tavo_process_float(r_, static_cast<const float*>(in), n, static_cast<float*>(o), cap, &got);
        else
          code = finishing ? tavo_finish_double(r_, static_cast<double*>(o), cap, &got)
                           : tavo_process_double(r_, static_cast<const double*>(in), n, static_cast<double*>(o), cap, &got);
      }
    }
    if (too_long)
      throw py::value_error(std::to_string(n) + " more frames would make a stream of more than 2^62 frames");
    check(code);
    py::array out(dtype_, shape_of(got, spec_.channels, two_d_));
    // A call that yields nothing returns an array of zero frames; the copy is skipped then, as an
    // empty scratch buffer may have a null pointer.
    if (got) std::memcpy(out.mutable_data(), scratch_.data(), got * width);
    return out;
  }

  tavo_config spec_;
  tavo_resampler* r_ = nullptr;
  py::dtype dtype_;
  bool two_d_;
  std::mutex mutex_;
  // Kept between calls and only ever enlarged, so chunks of similar size do not allocate it anew.
  std::vector<unsigned char> scratch_;
};

}  // namespace

PYBIND11_MODULE(tavo, m) {
  m.doc() = "Tavo's sample-rate converters (FFT 2x, 4x overlap-add, sinc for any ratio) on numpy arrays";
  m.attr("__version__") = tavo_version();
  // g_error keeps the reference created here; setting the module attribute below adds one of the
  // module's own.
  g_error = PyErr_NewExceptionWithDoc("tavo.Error", "A failure of the library other than a bad argument; "
                                      "`code` is its tavo_error.", PyExc_RuntimeError, nullptr);
  // The interpreter already holds the reason, and passing it on makes the import fail with it.
  if (g_error == nullptr) throw py::error_already_set();
  m.attr("Error") = py::handle(g_error);

  m.def("resample", &resample, py::arg("x"), py::arg("in_rate"), py::arg("out_rate"),
        py::arg("quality") = "precise", py::arg("engine") = py::none(), py::arg("threads") = 0,
        py::arg("min_phase") = false,
        "Resamples a whole signal: x is 1-D (mono) or 2-D (frames x channels), float32 or float64;\n"
        "the result has the same dtype and layout and round(frames x out_rate / in_rate) frames,\n"
        "aligned with the input (no delay). quality: \"precise\" or \"classic\"; engine: None (by the\n"
        "rate), \"fft\" (2x), \"ola\" (4x) or \"sinc\"; threads: 0 for the machine's (at most 8).");

  // The types in py::init, the named arguments and the constructor's parameters must keep the same
  // order, as they are matched by position. Defaults are evaluated once, at import.
  py::class_<Resampler>(m, "Resampler",
                        "A stream in chunks of any size: process(chunk) returns the frames that are ready,\n"
                        "finish() the rest; the samples are those of tavo.resample on the whole signal.")
      .def(py::init<long long, long long, long long, const py::object&, const std::string&,
                    const std::optional<std::string>&, long long, bool>(),
           py::arg("in_rate"), py::arg("out_rate"), py::arg("channels") = 1,
           py::arg("dtype") = py::module_::import("numpy").attr("float32"), py::arg("quality") = "precise",
           py::arg("engine") = py::none(), py::arg("threads") = 0, py::arg("min_phase") = false)
      .def("process", &Resampler::process, py::arg("chunk"),
           "Takes a chunk (1-D for mono, or frames x channels) and returns the frames that are ready.")
      .def("finish", &Resampler::finish, "Ends the stream and returns the frames still held.")
      .def_property_readonly("latency", &Resampler::latency, "Input frames whose output is held back after a call.")
      .def_property_readonly("in_rate", &Resampler::in_rate)
      .def_property_readonly("out_rate", &Resampler::out_rate)
      .def_property_readonly("channels", &Resampler::channels)
      .def_property_readonly("dtype", &Resampler::dtype);
}
