#pragma once

#include <string_view>
#include <type_traits>
#include <utility>

#include "core/base/exception.h"
#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/record_contents.h"

// A record is a class derived from AnyDict or AnyVector, through OvRecord, that only adds accessors, such as OvPreset.
// Wherever a record is stored, the container there is an object of the record's type, so that a reference to the
// record always names an object of its type: copies and moves of a record into a value are records, and a record
// makes what is stored in its record places (entries of a dictionary, elements of a list) the records that they are
// read as, at the moment they are stored. Reading therefore never writes. The entries, files and comparisons of a
// record are those of the plain container.

/// The container that a record derives from.
template <class Record>
using RecordContainer = std::conditional_t<std::is_base_of_v<AnyDict, Record>, AnyDict, AnyVector>;

template <class Record>
class StoredRecord;
template <class Record>
void placeRecord(Any& stored);

/// The base of a record: `class OvPreset : public OvRecord<OvPreset, AnyDict>`.
///
/// A record with record places declares, protected, `static void _adoptPlace(std::string_view key, Any& value)`, which
/// calls `placeRecord` for the values stored under those keys (a list is given every element, with an empty key), and
/// makes OvRecord its friend. Every record has a protected constructor `(RecordContents, Container contents)` that
/// takes the entries as they are, for the copies that are stored.
template <class Self, class Container>
class OvRecord : public Container {
  static_assert(std::is_same_v<Container, AnyDict> || std::is_same_v<Container, AnyVector>);

 public:
  OvRecord() = default;

 protected:
  /// A copy of `contents`, its record places made the records.
  explicit OvRecord(const Container& contents) : Container(contents) { Container::_adoptAll(); }
  OvRecord(RecordContents, Container&& contents) : Container(std::move(contents)) { Container::_adoptAll(); }

  /// A record without record places.
  static void _adoptPlace(std::string_view, Any&) {}

 private:
  Container* _copy() const override;
  Container* _take() override;
  void _adopt(std::string_view key, Any& value) override { Self::_adoptPlace(key, value); }
};

/// The object that an Any holds for a record: the record itself, taking the entries as they are.
template <class Record>
class StoredRecord final : public Record {
 public:
  using Container = RecordContainer<Record>;
  static_assert(sizeof(Record) == sizeof(Container), "a record adds no data");

  StoredRecord(RecordContents, Container contents) : Record(RecordContents(), std::move(contents)) {}
};

template <class Self, class Container>
Container* OvRecord<Self, Container>::_copy() const {
  return new StoredRecord<Self>(RecordContents(), static_cast<const Container&>(*this));
}

template <class Self, class Container>
Container* OvRecord<Self, Container>::_take() {
  return new StoredRecord<Self>(RecordContents(), std::move(static_cast<Container&>(*this)));
}

/// A list whose elements are all records of one type, as a record place of another record.
template <class Element>
class RecordList : public OvRecord<RecordList<Element>, AnyVector> {
  using Base = OvRecord<RecordList<Element>, AnyVector>;
  friend Base;

 public:
  RecordList() = default;
  /// A copy, its elements made the records.
  explicit RecordList(const AnyVector& elements) : Base(elements) {}

 protected:
  RecordList(RecordContents contents, AnyVector elements) : Base(contents, std::move(elements)) {}
  static void _adoptPlace(std::string_view, Any& element) { placeRecord<Element>(element); }
};

/// The empty record that a value of another kind reads as. Whatever would fill it raises an assertion.
template <class Record>
class SharedEmptyRecord final : public Record {
 public:
  SharedEmptyRecord() { Record::clear(); }

 private:
  bool _isShared() const override { return true; }
};

/// Makes the container that the record place `stored` holds an object of the record's type, unless it is one already:
/// its entries stay where they are, but the container itself is a new object. A value of another kind stays as it is.
/// This is a write: it belongs where the value is stored, in `_adoptPlace`.
template <class Record>
void placeRecord(Any& stored) {
  using Container = RecordContainer<Record>;
  static_assert(std::is_base_of_v<Container, Record> && !std::is_same_v<Container, Record>,
                "a record derives from AnyDict or AnyVector");

  constexpr Any::Type kind = std::is_same_v<Container, AnyDict> ? Any::Type::Dict : Any::Type::Vector;
  if (stored.type() != kind) return;
  auto* held = static_cast<Container*>(stored._payload.pointer);
  if (dynamic_cast<Record*>(held)) return;
  Container* record = new StoredRecord<Record>(RecordContents(), std::move(*held));
  delete held;
  stored._payload.pointer = record;
}

/// The record that `stored` holds, by reference, so edits reach the stored value. A value of another kind gives the
/// shared empty record.
///
///     const OvPreset& preset = asRecord<OvPreset>(list[i]);
///
/// Reading writes nothing. A container that is not the record, which only a value assigned through a plain Any can
/// leave in a record place, is a broken precondition for the const form; the other form makes it the record first.
template <class Record>
const Record& asRecord(const Any& stored) {
  using Container = RecordContainer<Record>;
  constexpr Any::Type kind = std::is_same_v<Container, AnyDict> ? Any::Type::Dict : Any::Type::Vector;
  if (stored.type() != kind) {
    // Never destroyed, like the shared empty containers.
    static const Record* const empty = new SharedEmptyRecord<Record>;
    return *empty;
  }
  const auto* record = dynamic_cast<const Record*>(static_cast<const Container*>(stored._payload.pointer));
  OV_ASSERT(record, "A plain container is stored where a record belongs");
  return *record;
}

template <class Record>
Record& asRecord(Any& stored) {
  placeRecord<Record>(stored);
  return const_cast<Record&>(asRecord<Record>(std::as_const(stored)));
}

// Only a stored value holds a record: a container, or a temporary value made from one, does not.
template <class Record>
void asRecord(const AnyDict&) = delete;
template <class Record>
void asRecord(const AnyVector&) = delete;
template <class Record>
void asRecord(Any&&) = delete;
