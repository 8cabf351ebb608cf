// The capture dialog's own texts: captions, status lines, the question, the
// number patterns and the texts of reader status codes.
#pragma once

#include <cstdint>
#include <string>

namespace ridgekit::ui {

inline constexpr char kDialogCaption[] = "Reader settings";
inline constexpr char kSavingText[] = "Saving the settings...";
inline constexpr char kTestCaptureText[] = "Test capture: keep a finger on the reader...";
inline constexpr char kAutoBrightnessText[] = "Searching the brightness level: keep a finger on the reader...";
inline constexpr char kCloseQuestion[] = "The settings could not be applied to the reader.\nClose the dialog anyway?";
inline constexpr char kCloseQuestionCaption[] = "Reader settings";
inline constexpr char kErrorCaption[] = "Reader settings";

// The rating (parameter ReaderParamCaptureRating) read as a double: a reader marks a frame it could not rate with a
// negative value, so any real rating (0 and up) gets the mean grey beside it.
inline constexpr double kRatingThreshold = 0.0;

// The status line text of a reader status code.
std::string errorText(int32_t status);
// Status line after a test capture whose finger area was rejected (status 62).
std::string rejectedCaptureText(double measure, double rating);
// Status line after a test capture, with and without the frame's mean grey.
std::string captureText(double measure, double rating, int32_t meanGrey);
std::string captureText(double measure, double rating);
// Status line after the automatic brightness search found a level.
std::string brightnessFoundText(int32_t level);
// A control's number as text.
std::string numberText(int32_t value);

}  // namespace ridgekit::ui
