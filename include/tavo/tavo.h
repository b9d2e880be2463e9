/* libtavo: Tavo's sample-rate converters (FFT 2x, 4x FFT overlap-add, sinc for any ratio) as a
 * library with a small C API (C99; callable from C++ and through any foreign-function layer).
 *
 *   tavo_config config = {0};               // zero: precise, the engine by the rate, all threads
 *   config.in_rate = 44100; config.out_rate = 48000; config.channels = 2;
 *   tavo_resampler* r;
 *   if (tavo_create(&config, &r) != TAVO_OK) { puts(tavo_last_error()); ... }
 *   size_t n;
 *   tavo_process_float(r, in, in_frames, out, cap, &n);   // as often as there is input
 *   tavo_finish_float(r, out, cap, &n);                   // the frames still held
 *   tavo_destroy(r);
 *
 * Contract of every resampler:
 * - Samples: interleaved frames of config.channels samples, full scale +-1.0 (float and double) or
 *   +-32768 (int16). The engines compute in doubles; float and double samples are not clipped,
 *   whatever their level (a value that is not finite is taken as 0, an output beyond the largest
 *   float is held there); int16 output is rounded to the nearest step (halves away from zero) and
 *   clipped to -32768..32767.
 * - Buffers: the caller owns the input and the output arrays, which must not overlap; a call
 *   reads in_frames frames of `in` and writes at most out_capacity frames to `out`, keeping
 *   neither pointer. The resampler owns its filters and the frames it holds between calls.
 *   A call whose out_capacity is less than tavo_max_output(r, in_frames) is refused
 *   (TAVO_ERR_OUTPUT_SPACE) before it takes any input.
 * - Delay: none. The output is aligned with the input: output frame k is the instant
 *   k x in_rate / out_rate of the input (input frame 0 at 0); whatever an engine lags by is
 *   taken out inside, so the first output frame belongs to the first input frame.
 * - Length: after tavo_finish_*, exactly round(n x out_rate / in_rate) frames (halves up) have
 *   come out for n input frames: 2n at twice the rate, 4n at four times, n at equal rates.
 * - Frames per call: any count, 0 included, in every call; a call writes the frames that are
 *   complete, lagging its input by about tavo_latency() input frames (the sinc converter also
 *   rounds its output down to whole tiles of instants); finish writes the rest.
 * - Values do not depend on how the input is cut into calls, nor on the thread count: feeding a
 *   whole buffer at once (tavo_resample_float) or frame by frame gives identical samples.
 * - The float output of a resampler equals, sample for sample, what `tavo-convert --bits 32f`
 *   writes for the same samples, rate and engine, with --precise or --set CheckBox24=0 as the
 *   quality says (--set CheckBox13=1 for min_phase). The designs are the float output's (the
 *   precision mode's sinc kernel of 170 dB), for int16 samples too.
 * - Threads: one resampler is used by one thread at a time; distinct resamplers may run at once
 *   on different threads. config.threads is the threads one resampler's calls share among
 *   themselves (the caller's own included; 0: the machine's hardware threads, at most 8).
 *   tavo_version, tavo_error_message and tavo_last_error may be called from any thread.
 * - Errors: every call that can fail returns a tavo_error (TAVO_OK is 0; tavo_error_message
 *   gives its sentence) and tavo_last_error() says why, naming the values, on the thread that
 *   made the call. A refused argument (a null pointer, too little room, a call after finish)
 *   leaves the resampler as it was. TAVO_ERR_MEMORY or TAVO_ERR_ENGINE from a process or finish
 *   call (the memory ran out, or an engine refused a call: a fault of this library) leaves it
 *   fit only for tavo_destroy.
 */
#ifndef TAVO_TAVO_H
#define TAVO_TAVO_H

#include <stddef.h>
#include <stdint.h>

#if defined(TAVO_BUILDING_LIBRARY) && defined(__GNUC__)
#define TAVO_API __attribute__((visibility("default")))
#else
#define TAVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The engine a resampler runs. */
typedef enum tavo_engine {
  /** By the rate, as tavo-convert --rate chooses it: twice the input rate FFT 2x, four times
   *  the overlap-add, any other ratio the sinc converter (equal rates in the precision mode: a
   *  copy of the samples). */
  TAVO_ENGINE_AUTO = 0,
  TAVO_ENGINE_FFT2X = 1, /**< the FFT 2x block processor: out_rate must be 2 x in_rate */
  TAVO_ENGINE_OLA4X = 2, /**< the 4x FFT overlap-add filter: out_rate must be 4 x in_rate */
  TAVO_ENGINE_SINC = 3   /**< the sinc converter, any ratio from 1 Hz to 2^31 - 1 Hz */
} tavo_engine;

/** The arithmetic. */
typedef enum tavo_quality {
  TAVO_PRECISE = 0, /**< every engine designed for the least error (the command line's default) */
  TAVO_CLASSIC = 1  /**< the designed classic arithmetic (the window's default) */
} tavo_quality;

/** What a resampler does. A zeroed tavo_config with the rates and channels set is a valid one. */
typedef struct tavo_config {
  int32_t in_rate;     /**< Hz, 1 .. 2^31 - 1 */
  int32_t out_rate;    /**< Hz, 1 .. 2^31 - 1 */
  int32_t channels;    /**< 1 .. 32; more than two go through the engine in pairs */
  int32_t engine;      /**< a tavo_engine; TAVO_ENGINE_AUTO (0): by the rate */
  int32_t quality;     /**< a tavo_quality: TAVO_PRECISE (0) or TAVO_CLASSIC */
  int32_t min_phase;   /**< nonzero: the sinc converter's low-pass is minimum phase (the
                            response to a sample starts at its instant); the other engines
                            are linear phase and ignore it */
  int32_t threads;     /**< threads a call shares; 0: the machine's, at most 8; 1: none */
} tavo_config;

/** Error codes: TAVO_OK (0) or a negative value. */
typedef enum tavo_error {
  TAVO_OK = 0,
  TAVO_ERR_NULL = -1,         /**< a pointer argument is null */
  TAVO_ERR_RATE = -2,         /**< a rate outside 1 .. 2^31 - 1 Hz */
  TAVO_ERR_CHANNELS = -3,     /**< channels outside 1 .. 32 */
  TAVO_ERR_CONFIG = -4,       /**< an engine, quality or thread count that does not exist, or an
                                 engine that cannot make the ratio */
  TAVO_ERR_UNSUPPORTED = -5,  /**< a conversion the engine cannot hold (the sinc converter's
                                   memory budget, a step up beyond 2^20 frames per frame) */
  TAVO_ERR_MEMORY = -6,       /**< not enough memory, or threads that cannot be started */
  TAVO_ERR_OUTPUT_SPACE = -7, /**< out_capacity below tavo_max_output(r, in_frames) */
  TAVO_ERR_FINISHED = -8,     /**< a process call after finish */
  TAVO_ERR_ENGINE = -9        /**< an engine refused a call (a fault of the library) */
} tavo_error;

typedef struct tavo_resampler tavo_resampler;

/** "0.1": the library's version (the same as tavo-convert --version). */
TAVO_API const char* tavo_version(void);
/** A fixed English sentence for the code ("no error" for TAVO_OK, "unknown error" for a code
 *  that does not exist); never null. */
TAVO_API const char* tavo_error_message(int code);
/** Why the last call that failed on this thread failed, naming the values (or "" when none
 *  has); valid until the next failing call on this thread. */
TAVO_API const char* tavo_last_error(void);

/** Makes a resampler for the config (the filters are designed here; the precision mode's
 *  minimum-phase kernel takes some tens of ms); *out is null on failure. */
TAVO_API int tavo_create(const tavo_config* config, tavo_resampler** out);
/** Frees the resampler and all it holds; a null r is ignored. */
TAVO_API void tavo_destroy(tavo_resampler* r);

/** Input frames whose output the resampler holds back after a call (the engine's reach; the
 *  sinc converter may hold up to one tile of instants more); tavo_finish_* gives them out. */
TAVO_API size_t tavo_latency(const tavo_resampler* r);
/** The room a process call of n_in more frames needs, in output frames: the frames that call
 *  and the finish after it can give at most (the stream's whole length for the frames taken
 *  so far and n_in, less what has come out). tavo_max_output(r, 0) is exactly what
 *  tavo_finish_* writes. SIZE_MAX where the stream would pass 2^62 frames (no room suffices:
 *  the call is refused). */
TAVO_API size_t tavo_max_output(const tavo_resampler* r, size_t n_in);

/** Takes in_frames interleaved frames from in (may be null when in_frames is 0) and writes the
 *  frames that are complete to out, their count to *out_frames. */
TAVO_API int tavo_process_float(tavo_resampler* r, const float* in, size_t in_frames, float* out,
                                size_t out_capacity, size_t* out_frames);
TAVO_API int tavo_process_double(tavo_resampler* r, const double* in, size_t in_frames, double* out,
                                 size_t out_capacity, size_t* out_frames);
TAVO_API int tavo_process_int16(tavo_resampler* r, const int16_t* in, size_t in_frames, int16_t* out,
                                size_t out_capacity, size_t* out_frames);
/** Ends the stream: writes the frames still due (exactly tavo_max_output(r, 0)), their count to
 *  *out_frames. A second finish writes none; the resampler takes no more input. */
TAVO_API int tavo_finish_float(tavo_resampler* r, float* out, size_t out_capacity, size_t* out_frames);
TAVO_API int tavo_finish_double(tavo_resampler* r, double* out, size_t out_capacity, size_t* out_frames);
TAVO_API int tavo_finish_int16(tavo_resampler* r, int16_t* out, size_t out_capacity, size_t* out_frames);

/** Output frames a whole buffer of n frames gives: round(n x out_rate / in_rate), halves up
 *  (0 for a config that tavo_create would refuse, SIZE_MAX beyond 2^62 frames). */
TAVO_API size_t tavo_output_frames(const tavo_config* config, size_t n);
/** One call for a whole buffer: creates a resampler, processes the n frames, finishes and
 *  destroys it. out_capacity must be at least tavo_output_frames(config, n). */
TAVO_API int tavo_resample_float(const tavo_config* config, const float* in, size_t n, float* out, size_t out_capacity,
                                 size_t* out_frames);
TAVO_API int tavo_resample_double(const tavo_config* config, const double* in, size_t n, double* out,
                                  size_t out_capacity, size_t* out_frames);

#ifdef __cplusplus
}
#endif

#endif /* TAVO_TAVO_H */
