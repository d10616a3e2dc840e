#pragma once

/// The modes of the filter "deinterlace".
enum OvDeinterlaceMethod : int {
  OV_DEINTERLACE_NONE = 0,
  OV_DEINTERLACE_TOP = 1,      ///< The top field alone, at half the height.
  OV_DEINTERLACE_BOTTOM = 2,   ///< The bottom field alone, at half the height.
  OV_DEINTERLACE_REVERSE = 3,  ///< The fields exchanged.
  OV_DEINTERLACE_BOB = 4,      ///< The average of the fields, at half the height.
};

/// The modes of the filter "cropper". In the first three the box can be resized and padded.
enum OvCropMode : int {
  OV_CROP_FREE = 1,
  OV_CROP_GIVEN_ASPECT = 2,  ///< The box keeps the display aspect "cropAspect".
  OV_CROP_INPUT_ASPECT = 3,  ///< The box keeps the display aspect of the input.
  OV_CROP_MIDDLE = 4,        ///< Three quarters of the width; the box can only be moved.
  OV_CROP_LETTERBOX = 5,     ///< The whole frame, with a sixth of its height added above and below.
};
