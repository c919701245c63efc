#pragma once
// FFmpeg's libraries, opened the first time a clip is read or written instead of at every
// start: a run that never touches a video does not load them and the hundred shared libraries
// they bring (about 60 ms of every start). Only for the video sources and the test clip writer.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function the program calls.
#define K58_FFMPEG_FUNCTIONS(X) \
    X(av_buffer_pool_get) \
    X(av_buffer_pool_init) \
    X(av_buffer_pool_uninit) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_color_transfer_name) \
    X(av_dict_copy) \
    X(av_dict_free) \
    X(av_dict_get) \
    X(av_dict_set) \
    X(av_dict_set_int) \
    X(av_display_rotation_get) \
    X(av_display_rotation_set) \
    X(av_frame_alloc) \
    X(av_frame_clone) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_frame_move_ref) \
    X(av_frame_unref) \
    X(av_image_fill_arrays) \
    X(av_image_get_buffer_size) \
    X(av_freep) \
    X(av_interleaved_write_frame) \
    X(av_log_format_line2) \
    X(av_log_get_level) \
    X(av_log_set_callback) \
    X(av_log_set_level) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_pix_fmt_desc_get) \
    X(av_read_frame) \
    X(av_reduce) \
    X(av_rescale_q) \
    X(av_seek_frame) \
    X(av_strdup) \
    X(av_stream_get_side_data) \
    X(av_stream_new_side_data) \
    X(av_strerror) \
    X(av_timecode_init_from_string) \
    X(av_timecode_make_string) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_get_name) \
    X(avcodec_open2) \
    X(avcodec_parameters_copy) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_free_context) \
    X(avformat_init_output) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_query_codec) \
    X(avformat_seek_file) \
    X(avformat_write_header) \
    X(avio_close_dyn_buf) \
    X(avio_closep) \
    X(avio_open) \
    X(avio_open2) \
    X(avio_open_dyn_buf) \
    X(sws_freeContext) \
    X(sws_getCoefficients) \
    X(sws_getContext) \
    X(sws_scale) \
    X(sws_setColorspaceDetails)

namespace k58::ffmpeg {

struct Library {
#define K58_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    K58_FFMPEG_FUNCTIONS(K58_FFMPEG_MEMBER)
#undef K58_FFMPEG_MEMBER
};

// The libraries of the FFmpeg the program was built with, opened once; throws
// std::runtime_error saying which could not be opened or lacks a function.
const Library& lib();

}  // namespace k58::ffmpeg
