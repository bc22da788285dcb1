/* Names the installer shares with its components (the two drivers and the
 * auto-removal service program): the product they belong to, and the
 * registry places where the installer keeps what the components read.
 *
 * Plain C and preprocessor only, so that the components' C sources and
 * resource scripts include it as well. Each name is a narrow literal;
 * QM_UTF16(name) makes its UTF-16 literal: u"..." (char16_t) in C++, L"..."
 * in C, whose wchar_t is 16 bits on Windows. */
#ifndef QM_SHARED_NAMES_H
#define QM_SHARED_NAMES_H

#ifdef __cplusplus
#define QM_UTF16_LITERAL(text) u##text
#else
#define QM_UTF16_LITERAL(text) L##text
#endif
/* The name macro expands first; then the prefix joins its literal. */
#define QM_UTF16(text) QM_UTF16_LITERAL(text)

/* The host application: owner of the components and of its event source. */
#define QM_PRODUCT_NAME "Quillmarsh"

/* Below HKLM: one key per service, named by the service. */
#define QM_SERVICES_KEY "System\\CurrentControlSet\\Services\\"
/* Below HKLM: one key per event log, its sources as subkeys. */
#define QM_EVENT_LOG_KEY "System\\CurrentControlSet\\Services\\EventLog"

/* A component driver's lifetime records, below its service key:
 *   QM_LIFETIME_KEY           QM_LIFETIME_AUTO  REG_DWORD  nonzero: the installer put the driver in
 *                                                          place, and it goes once no holder is left
 *   QM_LIFETIME_KEY\<holder>  QM_HOLDER_MODE    REG_DWORD  QM_HOLDER_BOUND_TO_FILE or _TO_TIME
 *                             QM_HOLDER_FILE    REG_SZ     the holder's program file (bound to file)
 *                             QM_HOLDER_TIME    REG_BINARY 8-byte file time of the last attach
 *                                                          (bound to time) */
#define QM_LIFETIME_KEY "LifeTime"
#define QM_LIFETIME_AUTO "Auto"
#define QM_HOLDER_MODE "Mode"
#define QM_HOLDER_FILE "File"
#define QM_HOLDER_TIME "Time"
#define QM_HOLDER_BOUND_TO_FILE 0
#define QM_HOLDER_BOUND_TO_TIME 1
/* A holder bound to time lives this long after its last attach: 30 days,
 * in file-time units (100 ns). */
#define QM_HOLDER_TIME_LIFE (30LL * 24 * 60 * 60 * 10000000)

#endif
