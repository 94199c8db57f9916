/* Sonvar: level control of a sound capture device.
 *
 * A capture device is a PulseAudio source (monitor sources included), found by the beginning
 * of its description. The library reads and sets its master level in dB, its mute flag, the
 * level of its single channels and its sample format. It keeps no state of its own: every
 * entry opens a short-lived connection to the sound server with its own main loop, does its
 * one job and closes the connection again; no threads, no files, no settings.
 *
 * Handle: an integer as wide as a pointer, 0 = no device. It stands for one source of the
 * running sound server (its server index + 1); any value may be passed back without harm:
 * a handle whose source has gone gives -1. closeCodec ends the caller's use of a handle; there
 * is nothing behind it that could leak.
 *
 * Levels: PulseAudio's software dB scale, where 0 dB is the source's nominal volume (100 %).
 * The master level is the level of the loudest channel; setting it scales every channel by
 * the same factor, so the balance between the channels is kept.
 *
 *   Volume range:      -60.0 dB ... 0.0 dB (both ends included)
 *   Volume increment:  0.01 dB  (a level that is set reads back within half of that)
 *
 * setVolume refuses a level outside this range (result -1, nothing changed); it never clamps.
 * getVolume reports the level as it is, also below the range when another program turned the
 * source further down; a silent source (volume 0) reads as -200 dB (PA_DECIBEL_MININFTY).
 *
 * Results: 1 ok, -1 failure (getMuteState: 1 muted, 0 not muted, -1 failure). On failure no
 * output argument is written. The sound server is never started by the library: without a
 * running server every entry fails. Each call gives up after 5 seconds without an answer.
 */
#ifndef SONVAR_SONVAR_H
#define SONVAR_SONVAR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SONVAR_BUILD)
#define SONVAR_API __attribute__((visibility("default")))
#else
#define SONVAR_API
#endif

#define SONVAR_VOLUME_MIN_DB (-60.0f)
#define SONVAR_VOLUME_MAX_DB (0.0f)
#define SONVAR_VOLUME_STEP_DB (0.01f)

/* Handle of the first capture source whose description begins with the bytes of namePrefix
 * (case-sensitive; "" takes the first source; a source without description is "Unknown"),
 * in the sound server's source order; 0 when none matches or the server cannot be asked. */
SONVAR_API intptr_t openCodec(const char* namePrefix);

/* Channel count, bits per sample (the sample's container size) and sample rate. */
SONVAR_API int32_t getMixerFormat(intptr_t handle, int32_t* channels, int32_t* bitsPerSample,
                                  int32_t* samplesPerSec);

/* 1 muted, 0 not muted, -1 failure. */
SONVAR_API int32_t getMuteState(intptr_t handle);

/* Mutes for any non-zero mute, unmutes for 0. */
SONVAR_API int32_t setMuteState(intptr_t handle, int32_t mute);

/* The fixed range above, for a handle whose source exists. */
SONVAR_API int32_t getVolumeRange(intptr_t handle, float* minDb, float* maxDb, float* stepDb);

/* The master level (loudest channel) in dB. */
SONVAR_API int32_t getVolume(intptr_t handle, float* levelDb);

/* Sets the master level, keeping the balance; -1 for a level outside the range. */
SONVAR_API int32_t setVolume(intptr_t handle, float levelDb);

/* Sets every channel to the master level. */
SONVAR_API int32_t balanceChannels(intptr_t handle);

/* Ends the use of a handle; always 1. */
SONVAR_API int32_t closeCodec(intptr_t handle);

/* The entry types, for programs that bind the library at run time. */
typedef intptr_t (*TopenCodec)(const char*);
typedef int32_t (*TgetMixerFormat)(intptr_t, int32_t*, int32_t*, int32_t*);
typedef int32_t (*TgetMuteState)(intptr_t);
typedef int32_t (*TsetMuteState)(intptr_t, int32_t);
typedef int32_t (*TgetVolumeRange)(intptr_t, float*, float*, float*);
typedef int32_t (*TgetVolume)(intptr_t, float*);
typedef int32_t (*TsetVolume)(intptr_t, float);
typedef int32_t (*TbalanceChannels)(intptr_t);
typedef int32_t (*TcloseCodec)(intptr_t);

#ifdef __cplusplus
}
#endif

#endif
