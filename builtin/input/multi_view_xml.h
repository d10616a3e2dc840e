#pragma once

/// The metafile element that lists the views, and the "__class__" of the dictionary that is written as one.
inline constexpr char kMultiViewElement[] = "MultiView";

/// Lets every metafile read and write that element, as {"views": {"filename", "decoder"} each}.
void registerMultiViewHandler();
