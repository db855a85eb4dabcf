/*
 * Turns FFmpeg status codes into text, with a generic message for unknown ones.
 */
#include "renderer/ffmpeg_error.h"

extern "C" {
#include <libavutil/error.h>
}

std::string FfmpegError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}
