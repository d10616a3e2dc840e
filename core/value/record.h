#pragma once

#include <type_traits>
#include <utility>

#include "core/value/any.h"
#include "core/value/any_dict.h"
#include "core/value/any_vector.h"
#include "core/value/record_contents.h"

// A record is a class derived from AnyDict or AnyVector that only adds accessors, such as OvPreset. Where a record
// belongs in stored state, the container there is made as that record, so that a reference to the record always
// names an object of its type. Its entries, its files and its comparisons are those of the plain container.

/// The container that a record derives from.
template <class Record>
using RecordContainer = std::conditional_t<std::is_base_of_v<AnyDict, Record>, AnyDict, AnyVector>;

/// The object that an Any holds for a record. Copies of the value are records too, with the same entries.
template <class Record>
class StoredRecord final : public Record {
 public:
  using Container = RecordContainer<Record>;

  // A record's own constructors may add entries: the contents are assigned after them, unless the record can take
  // them as they are.
  explicit StoredRecord(Container&& contents) requires kRecordTakesContents<Record>
      : Record(RecordContents(), std::move(contents)) {}
  explicit StoredRecord(Container&& contents) requires(!kRecordTakesContents<Record>) {
    Container::operator=(std::move(contents));
  }
  StoredRecord(const StoredRecord& other) requires kRecordTakesContents<Record> : Record(RecordContents(), other) {}
  StoredRecord(const StoredRecord& other) requires(!kRecordTakesContents<Record>) : Record() {
    Container::operator=(other);
  }

 private:
  Container* _copy() const override { return new StoredRecord(*this); }
};

/// The empty record that a value of another kind reads as. Whatever would fill it raises an assertion.
template <class Record>
class SharedEmptyRecord final : public Record {
 public:
  SharedEmptyRecord() { Record::clear(); }

 private:
  bool _isShared() const override { return true; }
};

/// The record that `stored` holds, by reference, so edits reach the stored value.
///
///     OvPreset& preset = asRecord<OvPreset>(list[i]);
///
/// A container that is not yet that record becomes one here, once: its entries stay where they are, but the container
/// itself is a new object, so a reference to it taken before is no longer valid. That first call is a write, even
/// through a const value, which must then not be an object defined const nor be read by another thread meanwhile;
/// `makeRecord` where the value is stored avoids it. A value of another kind gives the shared empty record.
template <class Record>
Record& asRecord(Any& stored) {
  using Container = RecordContainer<Record>;
  static_assert(std::is_base_of_v<Container, Record> && !std::is_same_v<Container, Record>,
                "a record derives from AnyDict or AnyVector");
  static_assert(sizeof(Record) == sizeof(Container), "a record adds no data");

  constexpr Any::Type kind = std::is_same_v<Container, AnyDict> ? Any::Type::Dict : Any::Type::Vector;
  if (stored.type() != kind) {
    // Never destroyed, like the shared empty containers.
    static Record* const empty = new SharedEmptyRecord<Record>;
    return *empty;
  }
  auto* held = static_cast<Container*>(stored._payload.pointer);
  if (auto* record = dynamic_cast<Record*>(held)) return *record;
  auto* record = new StoredRecord<Record>(std::move(*held));
  delete held;
  stored._payload.pointer = static_cast<Container*>(record);
  return *record;
}

/// Makes `stored` the record now, where it holds the record's container, so that later reads write nothing. Returns
/// the record, or null for a value of another kind, which stays as it is.
template <class Record>
Record* makeRecord(Any& stored) {
  constexpr Any::Type kind = std::is_base_of_v<AnyDict, Record> ? Any::Type::Dict : Any::Type::Vector;
  return stored.type() == kind ? &asRecord<Record>(stored) : nullptr;
}

template <class Record>
const Record& asRecord(const Any& stored) {
  return asRecord<Record>(const_cast<Any&>(stored));
}

// Only a stored value holds a record: a container, or a temporary value made from one, does not.
template <class Record>
void asRecord(const AnyDict&) = delete;
template <class Record>
void asRecord(const AnyVector&) = delete;
template <class Record>
void asRecord(Any&&) = delete;
