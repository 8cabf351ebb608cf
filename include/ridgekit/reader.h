/* The reader face: handles, enumeration and the operations of an opened reader.
 *
 * A host creates a ReaderHandle, calls its operations through handle->ops with
 * the handle as first argument, and destroys it again. Every operation returns a
 * reader status code (0 success) unless stated. Calls through a handle that holds
 * no opened reader return ReaderStatusFailed (2). */
#ifndef RIDGEKIT_READER_H
#define RIDGEKIT_READER_H

#include <stddef.h>
#include <stdint.h>

#include "ridgekit/export.h"

RIDGEKIT_EXTERN_C_BEGIN

/* As a reader index: the first reader that opens (any index above 9 means the same). */
enum { AnyReaderIndex = 957 };
/* Most readers one enumeration lists. */
enum { ReaderEnumerationCapacity = 10 };
/* Most live handles at one time. */
enum { ReaderHandleCapacity = 100 };

/* Reader status codes. */
enum ReaderStatus {
  ReaderStatusOk = 0,
  ReaderStatusFailed = 2,          /* general failure; no reader open behind the handle */
  ReaderStatusInvalidArgument = 3, /* missing pointer, value out of range, unknown id */
  ReaderStatusOptionIgnored = 4,   /* option types 2, 3 and 4 */
  ReaderStatusRequestFailed = 51,  /* a vendor request failed, or no transport */
  ReaderStatusFrameFetchFailed = 52,
  ReaderStatusTimedOut = 54,
  ReaderStatusNotFound = 55, /* no supported reader at the index, or it did not open */
  ReaderStatusNoFinger = 57,
  ReaderStatusTransport4 = 58, /* transport code 4, which no transport of this family gives */
  ReaderStatusBusy = 59,       /* the reader is claimed by another user */
  ReaderStatusNotSupported = 61,
  ReaderStatusFingerAreaRejected = 62,
  ReaderStatusResolutionOutOfRange = 87
};

/* Kinds of SetCallback. */
enum ReaderCallbackKind {
  ReaderCallbackProgress = 1, /* the capture loop's progress callback; its record is the CaptureProgress */
  ReaderCallbackFinger = 2    /* finger events while no window is set; the ReaderInfo on arrival, NULL on lift */
};

/* Record types of GetReaderInfo. */
enum ReaderInfoType {
  ReaderInfoTypeProperties = 1, /* a ReaderProperties record */
  ReaderInfoTypeReaderInfo = 2  /* a ReaderInfo record */
};

/* Finger events posted to the host's window: this message, first parameter the new
 * finger state, second the address of the ReaderInfo. */
enum { ReaderFingerEventMessage = 0x8100 };
enum ReaderFingerState { ReaderFingerLifted = 0, ReaderFingerPlaced = 1 };

/* How the reader tells that a finger lies on the sensor (ReaderParamSetFingerMode). */
enum ReaderFingerMode {
  ReaderFingerModeContact = 1, /* the reader's own contact sensing */
  ReaderFingerModeTwoFrame = 2 /* two small frames, light on and off, compared in software */
};

/* Option types of SetOption and GetOption. SetOption leaves its outcome as the last
 * status; GetOption answers ReaderOptionUnknown for types it does not report. */
enum ReaderOptionType {
  ReaderOptionFrameCount = 0,      /* frames per capture step, 1..ReaderFrameCountMax */
  ReaderOptionCorrectGeometry = 1, /* 1: corrected images; 0: raw frames */
  ReaderOptionIgnored2 = 2,        /* types 2, 3 and 4 are accepted and leave ReaderStatusOptionIgnored */
  ReaderOptionIgnored3 = 3,
  ReaderOptionIgnored4 = 4,
  ReaderOption5 = 5,                 /* option5: rate every frame and steer the brightness while capturing */
  ReaderOption6 = 6,                 /* option6: keep the finger detector out of captures */
  ReaderOption7 = 7,                 /* not supported by this reader family */
  ReaderOptionReapplyFrameCount = 8, /* applies the frame count again (the value is not used) */
  ReaderOption20 = 20                /* not supported by this reader family */
};
enum { ReaderOptionUnknown = 255 };

/* Parameter ids of DeviceParameter: (id, pointer to the value). "in" values are read
 * from the pointer, "out" values written to it. The pointer may be NULL only for
 * ReaderParamReadStatusWord; otherwise NULL gives ReaderStatusInvalidArgument. */
enum ReaderParameterId {
  ReaderParamSetCorrectGeometry = 1,      /* byte in: 1 corrected images, 0 raw frames */
  ReaderParamSetFrameCount = 2,           /* byte in: frames per capture step (above 10 counts as 10) */
  ReaderParamSetOption5 = 5,              /* byte in: option5 on (nonzero) or off */
  ReaderParamWriteRegisters = 100,        /* register list in: u32 count, then count (register, value) byte pairs */
  ReaderParamFrameTime = 101,             /* u32 out: milliseconds one raw frame read takes, measured now */
  ReaderParamIdentifierLength = 102,      /* u32 out: ReaderIdentifierLength */
  ReaderParamReadIdentifier = 103,        /* buffer out: the reader identifier's 15 characters (not terminated) */
  ReaderParamWriteIdentifier = 104,       /* buffer in: 15 characters stored as the reader identifier */
  ReaderParamSetExposure = 105,           /* u32 in: raw sensor exposure, without the level's gain handling */
  ReaderParamSetTransportParameter = 106, /* u32 in: the reader's parameter word (vendor request 0x0A) */
  ReaderParamGetTransportParameter = 107, /* u32 out: the reader's parameter word */
  ReaderParamReadWordAt1C00 = 108,        /* u32 out: the reader's status word at index 0x1C00 */
  ReaderParamReadStatusWord = 109,        /* none: reads that word into the device (pointer may be NULL) */
  ReaderParamSetAutoGain = 110,        /* byte in: 1 makes up exposure above 1200 with gain; 0 drops to the low gain */
  ReaderParamDiagnosticsSize = 111,    /* u32 out: never available on this family (ReaderStatusNotSupported) */
  ReaderParamDiagnostics = 112,        /* buffer out: never available on this family (ReaderStatusNotSupported) */
  ReaderParamSetGainHigh = 113,        /* byte in: upper end of the gain ramp */
  ReaderParamSetGainLow = 114,         /* byte in: lower end of the gain ramp */
  ReaderParamGetGainHigh = 115,        /* byte out */
  ReaderParamGetGainLow = 116,         /* byte out */
  ReaderParamSetFlag117 = 117,         /* byte in: flag117, kept by the device for readers that use it */
  ReaderParamForgetCalibration = 118,  /* u32 out: removes the cached calibration record; 0 gone, 1 still there */
  ReaderParamSendCommand20 = 119,      /* none used: sends the reader's command 20 (vendor request 0x14) */
  ReaderParamDetectorRecordSize = 200, /* u32 out: ReaderDetectorRecordSize */
  ReaderParamDetectorReport = 201,     /* DetectorReport out */
  ReaderParamCalibrationFlag81 = 202,  /* u32 out: 1 when the calibration record is marked 0x81 */
  /* Ids 203 to 208 are the capture dialog's; this family answers them with ReaderStatusInvalidArgument. */
  ReaderParamHasSensitivity = 203, /* i32 out: nonzero when the dialog offers its sensitivity slider */
  ReaderParamGetSensitivity = 205, /* i32 out: the dialog's sensitivity */
  ReaderParamSetSensitivity = 206, /* i32 in */
  ReaderParamCaptureMeasure = 207, /* double out: the dialog's first measure of the last capture */
  ReaderParamCaptureRating = 208,  /* double out: the dialog's rating of the last capture (negative: none) */
  ReaderParamWriteMemory = 220,    /* memory record in: u32 address, u32 length, data */
  ReaderParamReadMemory = 221,     /* memory record in, data out */
  ReaderParamSetFingerMode = 222,  /* u32 in: a ReaderFingerMode; other values are ignored */
  ReaderParamFingerPresent = 232   /* byte out: 1 when a finger lies on the sensor now */
};
/* Ids with the top bit set, which a C enumeration cannot hold. */
#define ReaderParamGetFrameCount ((uint32_t)0x80000002u)      /* byte out: frames per capture step */
#define ReaderParamGetOption5 ((uint32_t)0x80000005u)         /* byte out: option5 */
#define ReaderParamResponseCurve ((uint32_t)0x80000006u)      /* curve request: see ReaderResponseCurveRequestSize */
#define ReaderParamResponseCurveCount ((uint32_t)0x80000007u) /* u32 out: ReaderResponseCurvePoints */

/* Sizes and ranges of the values above. */
enum { ReaderLevelMax = 100 };        /* brightness levels are 0..100 */
enum { ReaderFrameCountMax = 10 };    /* frames per capture step */
enum { ReaderIdentifierLength = 15 }; /* characters of a reader identifier */
enum { ReaderDetectorRecordSize = 70375 };
/* Memory records address the reader's memory from this value up. */
enum { ReaderMemoryRecordBase = 8192 };
/* A response curve request: u32 size (ReaderResponseCurveRequestSize), u32 count out,
 * then ReaderResponseCurvePoints u32 points out. */
enum { ReaderResponseCurvePoints = 26, ReaderResponseCurveRequestSize = 4 * 26 + 8 };
/* Capture loop: the most a quality threshold means, the default loop's threshold, and
 * the time limit that (with threshold 100 and a progress callback) lets the callback
 * alone end the loop. */
enum { ReaderQualityMax = 100, ReaderDefaultThreshold = 50, ReaderTimeLimitUntilAccepted = 0xFFFF };

/* One record of the enumeration list (20 bytes). */
typedef struct DeviceInfo {
  int32_t position;    /* readers found before this one in the same enumeration */
  char identifier[16]; /* 15 characters read from the reader, then a zero byte */
} DeviceInfo;

/* Filled by GetProperties (40 bytes). */
typedef struct ReaderProperties {
  int32_t anyIndexMark; /* always AnyReaderIndex */
  int32_t reserved1;
  int32_t width;
  int32_t height;
  int32_t value16;
  int32_t brightnessLevel;
  uint32_t vendorId;
  int32_t reserved7;
  uint32_t productId;
  int32_t gain;
} ReaderProperties;

/* Filled by GetReaderInfo type 2 and sent with every finger event (56 bytes). */
typedef struct ReaderInfo {
  uint32_t index; /* transport index */
  char identifier[15];
  uint8_t zero;
  int32_t properties[6]; /* ReaderProperties words 0 to 5 */
  int32_t gain;
  int32_t resolution;     /* dots per inch */
  uint32_t releaseNumber; /* USB release number */
} ReaderInfo;

/* The record the capture progress callback receives (16 bytes). */
typedef struct CaptureProgress {
  int32_t width;
  int32_t height;
  int32_t quality; /* 0..100 */
  int32_t status;
} CaptureProgress;

/* Filled by device parameter 201: the finger detector's state and the measures of
 * the last frame it judged (32 bytes). The parameter returns 2 when the reader has no
 * finger detector. */
typedef struct DetectorReport {
  int32_t calibrated;   /* 1 when the detector is calibrated for this reader */
  int32_t inUse;        /* 0 while option 6 keeps the detector out of captures */
  int32_t brightness;   /* the detector's brightness level 0..100 */
  int32_t coverage;     /* finger coverage of the last judged frame */
  int32_t quality;      /* its quality */
  int32_t levelMeasure; /* its brightness measure 0..100 */
  int32_t edgeScore;    /* its edge score 0..100 */
  int32_t stripQuality; /* its strip quality 0..99 */
} DetectorReport;

typedef struct ReaderRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} ReaderRect;

/* Host callbacks: (user data, record). A finger callback gets the ReaderInfo on
 * arrival and NULL on lift; a progress callback gets the CaptureProgress and stops
 * the capture loop by returning nonzero. */
typedef int32_t(RIDGEKIT_CALL* ReaderCallback)(void* userData, void* record);

/* Receives the window messages the library posts (finger events: message 0x8100,
 * first the finger state, second the address of the ReaderInfo). It runs on the
 * library's thread: queue the message and return. */
typedef void(RIDGEKIT_CALL* WindowMessageSink)(void* sinkData, void* window, uint32_t message, uintptr_t first,
                                               uintptr_t second);

typedef struct ReaderHandle ReaderHandle;

/* The operation table of a handle. The numbers are the positions of the reader's
 * operations the entries forward to. */
typedef struct ReaderHandleOps {
  void(RIDGEKIT_CALL* Destroy)(ReaderHandle* h); /* same as DestroyReaderHandle */
  int32_t(RIDGEKIT_CALL* Enumerate)(ReaderHandle* h, int32_t* count, const DeviceInfo** list);
  int32_t(RIDGEKIT_CALL* Open)(ReaderHandle* h, int32_t index, int32_t reserved);
  int32_t(RIDGEKIT_CALL* Close)(ReaderHandle* h);
  int32_t(RIDGEKIT_CALL* CaptureImage)(ReaderHandle* h, uint8_t* buffer);                                      /* 2 */
  int32_t(RIDGEKIT_CALL* GetLastStatus)(ReaderHandle* h);                                                      /* 3 */
  int32_t(RIDGEKIT_CALL* GetProperties)(ReaderHandle* h, ReaderProperties* out);                               /* 4 */
  int32_t(RIDGEKIT_CALL* ShowCaptureDialog)(ReaderHandle* h, void* parentWindow);                              /* 5 */
  int32_t(RIDGEKIT_CALL* SendCommand20)(ReaderHandle* h);                                                      /* 6 */
  int32_t(RIDGEKIT_CALL* SetExposure)(ReaderHandle* h, uint32_t value, uint32_t unused);                       /* 7 */
  int32_t(RIDGEKIT_CALL* SetLevel)(ReaderHandle* h, int32_t level);                                            /* 8 */
  int32_t(RIDGEKIT_CALL* SetValue16)(ReaderHandle* h, int32_t value);                                          /* 9 */
  int32_t(RIDGEKIT_CALL* Unsupported10)(ReaderHandle* h, intptr_t a);                                          /* 10 */
  int32_t(RIDGEKIT_CALL* SetSensorActive)(ReaderHandle* h, int32_t on);                                        /* 11 */
  int32_t(RIDGEKIT_CALL* Unsupported12)(ReaderHandle* h, intptr_t a, intptr_t b);                              /* 12 */
  int32_t(RIDGEKIT_CALL* SetGain)(ReaderHandle* h, int32_t gain);                                              /* 13 */
  int32_t(RIDGEKIT_CALL* Unsupported14)(ReaderHandle* h, intptr_t a);                                          /* 14 */
  int32_t(RIDGEKIT_CALL* Unsupported15)(ReaderHandle* h, intptr_t a);                                          /* 15 */
  void(RIDGEKIT_CALL* SetOption)(ReaderHandle* h, uint8_t type, uint8_t value);                                /* 16 */
  uint8_t(RIDGEKIT_CALL* GetOption)(ReaderHandle* h, uint8_t type);                                            /* 17 */
  int32_t(RIDGEKIT_CALL* Unsupported18)(ReaderHandle* h, intptr_t a);                                          /* 18 */
  int32_t(RIDGEKIT_CALL* SetCallback)(ReaderHandle* h, int32_t kind, ReaderCallback function, void* userData); /* 19 */
  int32_t(RIDGEKIT_CALL* Unsupported20)(ReaderHandle* h);                                                      /* 20 */
  int32_t(RIDGEKIT_CALL* CaptureLoopToWindow)(ReaderHandle* h, uint8_t* buffer, uint32_t timeLimitMs, void* window,
                                              int32_t threshold); /* 21 */
  int32_t(RIDGEKIT_CALL* CaptureLoopToContext)(ReaderHandle* h, uint8_t* buffer, uint32_t timeLimitMs, void* context,
                                               const ReaderRect* rect, int32_t threshold); /* 22 */
  int32_t(RIDGEKIT_CALL* CaptureLoopDefault)(ReaderHandle* h, uint8_t* buffer, uint32_t timeLimitMs,
                                             void* window);                                                   /* 23 */
  int32_t(RIDGEKIT_CALL* Unsupported24)(ReaderHandle* h);                                                     /* 24 */
  int32_t(RIDGEKIT_CALL* GetReaderInfo)(ReaderHandle* h, int32_t type, void* record);                         /* 27 */
  int32_t(RIDGEKIT_CALL* Unsupported28)(ReaderHandle* h, intptr_t a, intptr_t b);                             /* 28 */
  int32_t(RIDGEKIT_CALL* Unsupported29)(ReaderHandle* h, intptr_t a, intptr_t b);                             /* 29 */
  int32_t(RIDGEKIT_CALL* Unsupported30)(ReaderHandle* h, intptr_t a, intptr_t b);                             /* 30 */
  int32_t(RIDGEKIT_CALL* StartFingerEvents)(ReaderHandle* h, int32_t start, void* window, intptr_t reserved); /* 31 */
  int32_t(RIDGEKIT_CALL* CommitSettings)(ReaderHandle* h);                                                    /* 32 */
  int32_t(RIDGEKIT_CALL* GetImageAtResolution)(ReaderHandle* h, int32_t dotsPerInch, int32_t bufferSize,
                                               uint8_t* buffer);                                             /* 33 */
  int32_t(RIDGEKIT_CALL* ResolutionOperation)(ReaderHandle* h, int32_t dotsPerInch, intptr_t a, intptr_t b); /* 34 */
  int32_t(RIDGEKIT_CALL* Unsupported35)(ReaderHandle* h, intptr_t a, intptr_t b);                            /* 35 */
  int32_t(RIDGEKIT_CALL* DeviceParameter)(ReaderHandle* h, uint32_t id, void* value);                        /* 36 */
  int32_t(RIDGEKIT_CALL* ReportSizeForResolution)(ReaderHandle* h, int32_t dotsPerInch, int32_t* width,
                                                  int32_t* height);                           /* 37 */
  int32_t(RIDGEKIT_CALL* Unsupported38)(ReaderHandle* h, intptr_t a, intptr_t b, intptr_t c); /* 38 */
} ReaderHandleOps;

/* The host-visible part of a handle; the library keeps more behind it. */
struct ReaderHandle {
  const ReaderHandleOps* ops;
  uint32_t tag; /* the host's value, kept unchanged */
};

/* Creates a handle with no reader open and writes it to *handle. Returns 0; 1 (and
 * NULL) when it cannot be made (no memory, or ReaderHandleCapacity handles live);
 * 3 when handle is NULL. */
RIDGEKIT_API int32_t RIDGEKIT_CALL CreateReaderHandle(uint32_t tag, ReaderHandle** handle);
/* Destroys the handle and the reader it holds. NULL, or a handle not made by
 * CreateReaderHandle, changes nothing. Returns 0. */
RIDGEKIT_API int32_t RIDGEKIT_CALL DestroyReaderHandle(ReaderHandle* handle);
/* Sets the folder of the settings file (userDocuments) and the folder of the
 * per-reader cache files (commonDocuments); NULL restores that folder's default
 * (on Windows the user's and the common Documents folders; elsewhere
 * $XDG_DOCUMENTS_DIR or ~/Documents, and $XDG_DATA_HOME/ridgekit or
 * ~/.local/share/ridgekit). Folders are created when first needed. */
RIDGEKIT_API void RIDGEKIT_CALL SetDocumentsFolders(const char* userDocuments, const char* commonDocuments);
/* Names the biometric framework's library file, which readers owned by the
 * framework are reached through (NULL or "": the default, found by the system's
 * loader). Takes effect for readers enumerated or opened afterwards. */
RIDGEKIT_API void RIDGEKIT_CALL SetFrameworkLibraryPath(const char* path);
/* Adds USB identifiers of readers of the family beyond the built-in ones, for
 * readers reached through libusb on Linux: "vvvv:pppp" pairs of hexadecimal
 * vendor and product ids separated by commas, semicolons or spaces (NULL or "":
 * none). Replaces the ids set before; the environment variable RIDGEKIT_USB_IDS
 * adds more. Readers with these ids are listed and opened like the family's.
 * Returns ReaderStatusOk, or ReaderStatusInvalidArgument when an entry does
 * not parse (that entry is skipped, the others apply). Takes effect for readers
 * that arrive afterwards. */
RIDGEKIT_API int32_t RIDGEKIT_CALL SetUsbReaderIds(const char* ids);
/* Installs the receiver of posted window messages (NULL: messages are dropped). */
RIDGEKIT_API void RIDGEKIT_CALL SetWindowMessageSink(WindowMessageSink sink, void* sinkData);

RIDGEKIT_EXTERN_C_END

#endif
