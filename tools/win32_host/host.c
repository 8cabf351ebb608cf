/* A plain C host for Win32: loads ridgekit.dll at run time, attaches simulated
 * readers inside it, creates a reader handle, enumerates, opens and captures
 * through the handle's operation table with the callee-cleans convention, scores
 * the captured image, and destroys the handle. Exit status 0 when every step
 * behaved.
 *
 *   ridgekit_host.exe [PATH_OF_ridgekit.dll [MODEL_FILE]]
 *
 * Without MODEL_FILE the library's bundled default model scores the image. */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "ridgekit/errors.h"
#include "ridgekit/reader.h"
#include "ridgekit/scoring.h"
#include "tools/win32_host/sim_hook.h"

/* The pointers are cast from GetProcAddress without any check, so each type must match its
   export's parameters and RIDGEKIT_CALL convention exactly. */
typedef int32_t(RIDGEKIT_CALL* CreateFn)(uint32_t tag, ReaderHandle** handle);
typedef int32_t(RIDGEKIT_CALL* DestroyFn)(ReaderHandle* handle);
typedef const char*(RIDGEKIT_CALL* TemplateFn)(int32_t code);
typedef int32_t(RIDGEKIT_CALL* AttachFn)(int32_t count);
typedef void(RIDGEKIT_CALL* VoidFn)(void);
typedef int32_t(RIDGEKIT_CALL* LoadModelFn)(const char* name);
typedef int32_t(RIDGEKIT_CALL* LoadDefaultFn)(void);
typedef int32_t(RIDGEKIT_CALL* ScoreFn)(const uint8_t* pixels, int32_t rows, int32_t columns, int32_t selector);
typedef int32_t(RIDGEKIT_CALL* ScoreAtFn)(const uint8_t* pixels, int32_t rows, int32_t columns, int32_t dpi,
                                          int32_t selector);
typedef void(RIDGEKIT_CALL* TakeErrorFn)(char* buffer);

/* The simulated readers this host asks for. */
enum { kSimulatedReaders = 2 };
/* Time limit of the capture, on the simulated readers' clock. */
enum { kCaptureLimitMs = 10000 };
/* Quality the capture loop must reach. */
enum { kCaptureQuality = 20 };

/* Counts missing exports; entry adds one for each, and main checks it only after every lookup, so
   all missing names are printed. */
static int gMissing = 0;

static FARPROC entry(HMODULE dll, const char* name) {
  FARPROC p = GetProcAddress(dll, name);
  if (p == NULL) {
    fprintf(stderr, "host: ridgekit.dll has no entry point %s\n", name);
    ++gMissing;
  }
  return p;
}

/* Function pointers from FARPROC through a generic function pointer type, which C allows. */
#define ENTRY(type, name) ((type)(void (*)(void))entry(dll, name))

/* The capture loop's progress, seen through a host callback (callee-cleans as well). */
typedef struct Progress {
  int frames;
  int bestQuality;
} Progress;

/* Called for each progress record: counts frames and keeps the highest quality seen. */
static int32_t RIDGEKIT_CALL onProgress(void* userData, void* record) {
  Progress* progress = (Progress*)userData;
  const CaptureProgress* p = (const CaptureProgress*)record;
  ++progress->frames;
  if (p->quality > progress->bestQuality) progress->bestQuality = p->quality;
  return 0;
}

/* Captures again, drawing every frame into a memory drawing context over a white
 * 32-bit bitmap; the frames must have left grey pixels in it. */
static int drawsIntoAContext(ReaderHandle* handle, uint8_t* image) {
  /* The bitmap is 150 by 200 pixels, 4 bytes each, and rect below covers it whole. */
  enum { kWidth = 150, kHeight = 200 };
  BITMAPINFO info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  /* A negative height makes a top-down bitmap whose first row comes first in memory. */
  info.bmiHeader.biHeight = -kHeight; /* top row first */
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = NULL;
  HDC dc = CreateCompatibleDC(NULL);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  if (dc == NULL || bitmap == NULL || bits == NULL) {
    fprintf(stderr, "host: cannot make a memory drawing context\n");
    return 0;
  }
  HGDIOBJ previous = SelectObject(dc, bitmap);
  /* Painting it white first means any pixel the capture draws darker is detected. */
  memset(bits, 0xFF, (size_t)kWidth * kHeight * 4);
  ReaderRect rect = {0, 0, kWidth, kHeight};
  const int32_t status = handle->ops->CaptureLoopToContext(handle, image, kCaptureLimitMs, dc, &rect, kCaptureQuality);
  /* GdiFlush makes GDI finish its drawing before the bits are read. */
  GdiFlush();
  const uint8_t* pixel = (const uint8_t*)bits;
  unsigned grey = 0;
  /* Only the first byte of each pixel, blue in BI_RGB order, is tested; below 0xF0 counts as grey. */
  for (size_t i = 0; i < (size_t)kWidth * kHeight; ++i) grey += pixel[4 * i] < 0xF0 ? 1u : 0u;
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  printf("capture into a drawing context: status %d, %u of %u pixels drawn grey\n", (int)status, grey,
         (unsigned)(kWidth * kHeight));
  return status == 0 && grey > 0;
}

static int fail(const char* step, int32_t status) {
  fprintf(stderr, "host: %s failed (status %d)\n", step, (int)status);
  return 1;
}

int main(int argc, char** argv) {
  /* Without arguments the library is loaded by the name ridgekit.dll, and the default model
     scores. */
  const char* path = argc > 1 ? argv[1] : "ridgekit.dll";
  const char* model = argc > 2 ? argv[2] : NULL;
  HMODULE dll = LoadLibraryA(path);
  if (dll == NULL) {
    fprintf(stderr, "host: cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
    return 1;
  }
  CreateFn create = ENTRY(CreateFn, "CreateReaderHandle");
  DestroyFn destroy = ENTRY(DestroyFn, "DestroyReaderHandle");
  TemplateFn errorText = ENTRY(TemplateFn, "errorTemplate");
  AttachFn attach = ENTRY(AttachFn, "AttachSimulatedReaders");
  VoidFn init = ENTRY(VoidFn, "initScoring");
  VoidFn release = ENTRY(VoidFn, "releaseScoring");
  LoadModelFn loadModel = ENTRY(LoadModelFn, "loadModelFile");
  LoadDefaultFn loadDefault = ENTRY(LoadDefaultFn, "loadDefaultModel");
  ScoreFn score = ENTRY(ScoreFn, "scoreImage");
  ScoreAtFn scoreAt = ENTRY(ScoreAtFn, "scoreImageAtResolution");
  TakeErrorFn takeError = ENTRY(TakeErrorFn, "takeErrorText");
  if (gMissing != 0) return 1;

  int failures = 0;
  ReaderHandle* handle = NULL;
  /* The handle must come back with an operation table and the same tag it was created with. */
  if (create(0x5EED, &handle) != 0 || handle == NULL || handle->ops == NULL || handle->tag != 0x5EED) {
    fprintf(stderr, "host: CreateReaderHandle failed\n");
    return 1;
  }
  /* No reader is open yet: every reader operation answers ReaderStatusFailed. */
  ReaderProperties properties;
  memset(&properties, 0, sizeof properties);
  /* No reader is open yet, so anything but ReaderStatusFailed counts as a failure. */
  if (handle->ops->GetProperties(handle, &properties) != ReaderStatusFailed) {
    fprintf(stderr, "host: GetProperties without a reader did not fail\n");
    ++failures;
  }
  const char* text = errorText(1);
  printf("error template 1: %s\n", text != NULL ? text : "(none)");

  /* AttachSimulatedReaders must return the number of readers attached. */
  if (attach(kSimulatedReaders) != kSimulatedReaders) return fail("AttachSimulatedReaders", -1);
  int32_t count = -1;
  const DeviceInfo* list = NULL;
  int32_t status = handle->ops->Enumerate(handle, &count, &list);
  printf("enumerate: status %d, %d reader(s)\n", (int)status, (int)count);
  /* %.15s prints at most 15 characters of each identifier. */
  for (int32_t i = 0; i < count && list != NULL; ++i) printf("  %d %.15s\n", (int)list[i].position, list[i].identifier);
  if (status != 0 || count != kSimulatedReaders) return fail("Enumerate", status);

  status = handle->ops->Open(handle, 0, 0);
  if (status != 0) return fail("Open", status);
  status = handle->ops->GetProperties(handle, &properties);
  printf("reader 0: %d x %d pixels\n", (int)properties.width, (int)properties.height);
  if (status != 0 || properties.width <= 0 || properties.height <= 0) return fail("GetProperties", status);

  /* One byte per pixel, width times height bytes. */
  const size_t size = (size_t)properties.width * (size_t)properties.height;
  uint8_t* image = (uint8_t*)malloc(size);
  if (image == NULL) return fail("allocating the image", -1);
  Progress progress = {0, 0};
  /* A failed SetCallback is counted, but the capture still runs. */
  if (handle->ops->SetCallback(handle, ReaderCallbackProgress, onProgress, &progress) != 0) ++failures;
  status = handle->ops->CaptureLoopToContext(handle, image, kCaptureLimitMs, NULL, NULL, kCaptureQuality);
  /* The callback is cleared right after, so the capture into the drawing context runs without it. */
  handle->ops->SetCallback(handle, ReaderCallbackProgress, NULL, NULL);
  printf("capture: status %d after %d frames, best quality %d\n", (int)status, progress.frames, progress.bestQuality);
  if (status != 0) return fail("CaptureLoopToContext", status);
  if (progress.frames == 0) {
    fprintf(stderr, "host: the progress callback was never called\n");
    ++failures;
  }
  size_t dark = 0;
  for (size_t i = 0; i < size; ++i) dark += image[i] < 128 ? 1u : 0u;
  printf("captured: %u of %u pixels dark\n", (unsigned)dark, (unsigned)size);
  /* An image with no dark pixel or only dark pixels holds no ridges. */
  if (dark == 0 || dark == size) {
    fprintf(stderr, "host: the captured image holds no ridges\n");
    ++failures;
  }

  /* The second capture reuses the same image buffer. */
  if (!drawsIntoAContext(handle, image)) {
    fprintf(stderr, "host: the frames were not drawn into the drawing context\n");
    ++failures;
  }

  init();
  /* A load result of 0 means success; only then is the image scored. */
  int32_t loaded = model != NULL ? loadModel(model) : loadDefault();
  int32_t value = -1;
  /* Rows are the image's height and columns its width. */
  if (loaded == 0) value = score(image, properties.height, properties.width, RIDGEKIT_MODEL_MLP);
  /* A score outside 0..1000 is treated as a failure, and the library's pending error text is
     printed. */
  if (loaded != 0 || value < 0 || value > 1000) {
    char message[RIDGEKIT_ERROR_TEXT_SIZE] = "";
    takeError(message);
    fprintf(stderr, "host: scoring failed: %s\n", message);
    ++failures;
  } else {
    printf("score: %d of 1000\n", (int)value);
    /* The reader's images are at 500 dpi: scoring at that resolution changes nothing. */
    const int32_t at500 = scoreAt(image, properties.height, properties.width, 500, RIDGEKIT_MODEL_MLP);
    if (at500 != value) {
      fprintf(stderr, "host: scoreImageAtResolution at 500 dpi gave %d, scoreImage %d\n", (int)at500, (int)value);
      ++failures;
    }
  }
  /* Scoring is released before the image is freed and the reader closed. */
  release();
  free(image);

  if (handle->ops->Close(handle) != 0) ++failures;
  if (destroy(handle) != 0) ++failures;
  /* Destroying a null handle must also return 0. */
  if (destroy(NULL) != 0) ++failures;
  /* The readers attached above are released by asking for 0 simulated readers before the library
     is freed. */
  attach(0);
  FreeLibrary(dll);
  printf("host: %s\n", failures == 0 ? "ok" : "FAILED");
  /* Exit 0 only when no step failed; fatal steps have already returned 1. */
  return failures == 0 ? 0 : 1;
}
