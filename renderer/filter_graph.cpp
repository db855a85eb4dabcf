/*
 * Builds the graph in stages: the two end filters, the parsed chain between them, then the
 * configuration of the whole. One status runs through the stages, and a negative value skips those
 * that remain, while the lists of open ends are still freed.
 */
#include "renderer/filter_graph.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/mem.h>
}

int BuildFilterGraph(AVFilterGraph* graph, const char* sourceFilter,
                     const std::string& sourceArguments, const char* sinkFilter,
                     const std::string& chain, AVFilterContext** source, AVFilterContext** sink) {
    // A null graph is reported as a failed allocation, so callers can pass avfilter_graph_alloc's
    // result unchecked.
    if (graph == nullptr) {
        return AVERROR(ENOMEM);
    }
    int status = avfilter_graph_create_filter(source, avfilter_get_by_name(sourceFilter), "in",
                                              sourceArguments.c_str(), nullptr, graph);
    if (status >= 0) {
        status = avfilter_graph_create_filter(sink, avfilter_get_by_name(sinkFilter), "out",
                                              nullptr, nullptr, graph);
    }
    // The chain's open ends: its input is the source's output, its output the sink's input.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (status >= 0 && (outputs == nullptr || inputs == nullptr)) {
        status = AVERROR(ENOMEM);
    }
    if (status >= 0) {
        // The name must be a heap copy, since avfilter_inout_free frees it with the list.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = *source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = *sink;
        status = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (status >= 0) {
        status = avfilter_graph_config(graph, nullptr);
    }
    return status;
}
