/* A plain C host for Win32: loads ridgekit.dll at run time, creates a reader
 * handle, calls through its operation table with the callee-cleans convention,
 * and destroys the handle. Exit status 0 when every step behaved.
 *
 *   ridgekit_host.exe [PATH_OF_ridgekit.dll] */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "ridgekit/errors.h"
#include "ridgekit/reader.h"

typedef int32_t(RIDGEKIT_CALL* CreateFn)(uint32_t tag, ReaderHandle** handle);
typedef int32_t(RIDGEKIT_CALL* DestroyFn)(ReaderHandle* handle);
typedef const char*(RIDGEKIT_CALL* TemplateFn)(int32_t code);

static FARPROC entry(HMODULE dll, const char* name) {
  FARPROC p = GetProcAddress(dll, name);
  if (p == NULL) fprintf(stderr, "host: ridgekit.dll has no entry point %s\n", name);
  return p;
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "ridgekit.dll";
  HMODULE dll = LoadLibraryA(path);
  if (dll == NULL) {
    fprintf(stderr, "host: cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
    return 1;
  }
  CreateFn create = (CreateFn)(void (*)(void))entry(dll, "CreateReaderHandle");
  DestroyFn destroy = (DestroyFn)(void (*)(void))entry(dll, "DestroyReaderHandle");
  TemplateFn errorText = (TemplateFn)(void (*)(void))entry(dll, "errorTemplate");
  if (create == NULL || destroy == NULL || errorText == NULL) return 1;

  int failures = 0;
  ReaderHandle* handle = NULL;
  if (create(0x5EED, &handle) != 0 || handle == NULL || handle->ops == NULL || handle->tag != 0x5EED) {
    fprintf(stderr, "host: CreateReaderHandle failed\n");
    return 1;
  }
  int32_t count = -1;
  const DeviceInfo* list = NULL;
  int32_t status = handle->ops->Enumerate(handle, &count, &list);
  printf("enumerate: status %d, %d reader(s)\n", (int)status, (int)count);
  for (int32_t i = 0; i < count && list != NULL; ++i) printf("  %d %.15s\n", (int)list[i].position, list[i].identifier);
  /* No reader is open: every reader operation answers ReaderStatusFailed. */
  status = handle->ops->GetLastStatus(handle);
  printf("last status without a reader: %d\n", (int)status);
  ReaderProperties properties;
  memset(&properties, 0, sizeof properties);
  if (handle->ops->GetProperties(handle, &properties) != ReaderStatusFailed) {
    fprintf(stderr, "host: GetProperties without a reader did not fail\n");
    ++failures;
  }
  const char* text = errorText(1);
  printf("error template 1: %s\n", text != NULL ? text : "(none)");
  handle->ops->Destroy(handle);
  if (destroy(NULL) != 0) ++failures;
  FreeLibrary(dll);
  printf("host: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
