#!/usr/bin/env python3
# Writes a VP8 video in an MP4 (QuickTime-family) file through GStreamer's
# own library and Debian's plugins, for the video playback test:
#   make_video.py OUT [SECONDS]     640x480, 30 fps, about 3 MiB a second
import ctypes
import sys

out, seconds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10
gst = ctypes.CDLL("libgstreamer-1.0.so.0")
gst.gst_init(None, None)
gst.gst_parse_launch.restype = ctypes.c_void_p
gst.gst_parse_launch.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
gst.gst_element_set_state.argtypes = [ctypes.c_void_p, ctypes.c_int]
gst.gst_element_get_bus.restype = ctypes.c_void_p
gst.gst_element_get_bus.argtypes = [ctypes.c_void_p]
gst.gst_bus_timed_pop_filtered.restype = ctypes.c_void_p
gst.gst_bus_timed_pop_filtered.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_int]
pipeline = gst.gst_parse_launch(
    (f"videotestsrc num-buffers={seconds * 30} pattern=snow ! video/x-raw,width=640,height=480,framerate=30/1 ! "
     "vp8enc deadline=1 cpu-used=16 target-bitrate=25000000 keyframe-max-dist=30 ! qtmux faststart=true ! "
     f"filesink location=\"{out}\"").encode(), None)
if not pipeline:
    sys.exit("make_video: the pipeline could not be built")
GST_STATE_NULL, GST_STATE_PLAYING = 1, 4
GST_MESSAGE_EOS, GST_MESSAGE_ERROR = 1 << 0, 1 << 1
gst.gst_element_set_state(pipeline, GST_STATE_PLAYING)
message = gst.gst_bus_timed_pop_filtered(gst.gst_element_get_bus(pipeline), 0xFFFFFFFFFFFFFFFF,
                                         GST_MESSAGE_EOS | GST_MESSAGE_ERROR)
# GstMessage's type follows its 64-byte GstMiniObject head.
kind = ctypes.c_int.from_address(message + 64).value
gst.gst_element_set_state(pipeline, GST_STATE_NULL)
sys.exit(0 if kind == GST_MESSAGE_EOS else "make_video: GStreamer reported an error")
