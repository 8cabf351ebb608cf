/* Calling convention and symbol visibility of the public C interface. */
#ifndef RIDGEKIT_EXPORT_H
#define RIDGEKIT_EXPORT_H

#if defined(_WIN32)
/* Public operations and host callbacks use the callee-cleans convention on Win32. */
#define RIDGEKIT_CALL __stdcall
#if defined(RIDGEKIT_BUILDING_LIBRARY)
#define RIDGEKIT_API __declspec(dllexport)
#else
#define RIDGEKIT_API __declspec(dllimport)
#endif
#else
#define RIDGEKIT_CALL
#define RIDGEKIT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define RIDGEKIT_EXTERN_C_BEGIN extern "C" {
#define RIDGEKIT_EXTERN_C_END }
#else
#define RIDGEKIT_EXTERN_C_BEGIN
#define RIDGEKIT_EXTERN_C_END
#endif

#endif
