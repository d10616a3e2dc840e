#pragma once

/// Marks a class or function as part of the library's interface; everything else is hidden.
#define OV_API __attribute__((visibility("default")))
