/*
 * Builds the status-line texts of the capture dialog. Each known reader status code maps to a
 * fixed sentence, and any other code gets a general sentence that carries its number. Capture
 * results are written with their measures to two decimals.
 */
#include "ui/dialog_texts.h"

#include <cstdio>

namespace ridgekit::ui {

namespace {

// A value with two decimals.
std::string twoDecimals(double v) {
  char text[64];
  // snprintf never writes past the 64-byte buffer; 0.5 is written as "0.50".
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// The middle part shared by the capture texts: measure 1.5 and rating 0.25 give "measures 1.50 /
// 0.25".
std::string measures(double measure, double rating) {
  return "measures " + twoDecimals(measure) + " / " + twoDecimals(rating);
}

}  // namespace

std::string errorText(int32_t status) {
  switch (status) {
    case 0:
      return "Done.";
    case 53:
      return "The reader did not answer in time.";
    case 55:
      return "No reader found, or it could not be opened.";
    case 57:
      return "No finger on the reader: place a finger and try again.";
    case 58:
      return "The reader reported a transfer error.";
    case 59:
      return "The reader is in use by another program.";
    case 62:
      return "The finger does not cover the reader well enough: press it flat and try again.";
    case 63:
      return "The reader is not ready.";
    default:
      // Every code not listed above ends up here, negative codes too, and keeps its number: 70
      // gives "The reader failed (error 70).".
      return "The reader failed (error " + std::to_string(status) + ").";
  }
}

std::string rejectedCaptureText(double measure, double rating) {
  return "Finger area rejected (" + measures(measure, rating) + ").";
}

std::string captureText(double measure, double rating, int32_t meanGrey) {
  return "Captured (" + measures(measure, rating) + "), mean grey " + std::to_string(meanGrey) + ".";
}

std::string captureText(double measure, double rating) { return "Captured (" + measures(measure, rating) + ")."; }

std::string brightnessFoundText(int32_t level) { return "Brightness level " + std::to_string(level) + " found."; }

std::string numberText(int32_t value) { return std::to_string(value); }

}  // namespace ridgekit::ui
