#pragma once
// Avstage, the multimedia library: its start and stop. Every call is written
// to the call recorder.
#ifdef __cplusplus
extern "C" {
#endif

// Non-zero on success; a second start without a stop succeeds.
int InitAvstage(void);
// Non-zero when the library was started.
int UninitAvstage(void);

#ifdef __cplusplus
}
#endif
