/*
 * Turns FFmpeg error codes into text for Check's exceptions.
 */
#include "host/encoder/ffmpeg.h"

namespace tatitati {

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // Fills in a generic text even for unknown codes.
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace tatitati
