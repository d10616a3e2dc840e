#pragma once

/// Passed to the protected constructor of a record that takes a container's entries just as they are, without the
/// entries that its other constructors add, so that the stored copies of a record cost what copies of the container do.
struct RecordContents {};
