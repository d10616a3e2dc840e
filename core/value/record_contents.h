#pragma once

/// Passed to the constructor of a record that takes a container's entries just as they are, without the entries that
/// its other constructors add. A record whose default constructor adds entries has one, protected, and sets
/// `kRecordTakesContents` for itself, so that the library's stored copies of it cost what copies of the container do.
struct RecordContents {};

template <class Record>
inline constexpr bool kRecordTakesContents = false;
