// Short video clips for the tests of the media player, made by the media
// framework's test source in one of its patterns (a colour such as "red", or
// the colour bars "smpte"), 64 x 48 pixels unless asked otherwise, 10 frames a
// second, motion JPEG in an AVI file.
//
// What always holds: WriteClip answers only when the pipeline has ended
// (at most 20 s), true when the whole clip was written.
#pragma once

#include <gst/gst.h>

#include <string>

namespace mediatest {

inline bool WriteClip(const std::string& path, const char* pattern, int frames, int width = 64, int height = 48) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  const std::string description = "videotestsrc num-buffers=" + std::to_string(frames) + " pattern=" + pattern +
                                  " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                                  ",framerate=10/1 ! jpegenc ! avimux"
                                  " ! filesink location=\"" + path + "\"";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (!pipeline) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg =
      gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

}  // namespace mediatest
