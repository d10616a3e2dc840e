#pragma once

#include "core/base/exception.h"
#include "core/base/stream_type.h"

/// The three stream types, in the order in which the engine walks them.
inline constexpr int OV_STREAM_TYPES[] = {OV_STREAM_VIDEO, OV_STREAM_AUDIO, OV_STREAM_SUBPIC};

/// Whether `type` is exactly one of the three stream types.
constexpr bool ovIsStreamType(int type) {
  return type == OV_STREAM_VIDEO || type == OV_STREAM_AUDIO || type == OV_STREAM_SUBPIC;
}

/// One value for each stream type. Any other index is a broken precondition.
template <class T>
struct OvAVS3plet {
  T video{};
  T audio{};
  T subpic{};

  T& operator[](int type) { return this->*_member(type); }
  const T& operator[](int type) const { return this->*_member(type); }

 private:
  static T OvAVS3plet::*_member(int type) {
    OV_ASSERT(ovIsStreamType(type));
    if (type == OV_STREAM_VIDEO) return &OvAVS3plet::video;
    return type == OV_STREAM_AUDIO ? &OvAVS3plet::audio : &OvAVS3plet::subpic;
  }
};
