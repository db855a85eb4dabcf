#pragma once
// A chain of FFmpeg filters between one buffer source and one buffer sink, as the preview and
// the loudness levelling use it.

#include <string>

struct AVFilterContext;
struct AVFilterGraph;

// Sets up `graph` as source (a "buffer" or "abuffer" with `sourceArguments`) → `chain` → sink
// (a "buffersink" or "abuffersink"), configured and ready. FFmpeg's status: negative on
// failure, when the graph may hold part of it and is freed by its owner.
int BuildFilterGraph(AVFilterGraph* graph, const char* sourceFilter,
                     const std::string& sourceArguments, const char* sinkFilter,
                     const std::string& chain, AVFilterContext** source, AVFilterContext** sink);
