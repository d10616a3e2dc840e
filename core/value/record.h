#pragma once

#include <type_traits>

#include "core/value/any_dict.h"
#include "core/value/any_vector.h"

/// Views a stored container as a record: a class derived from AnyDict or AnyVector that only adds accessors.
///
///     OvPreset& preset = recordCast<OvPreset>(list[i]);
///
/// `stored` is the container or the Any that holds it, and the result is const if `stored` is. Nothing is copied, so
/// edits reach the stored value, and no constructor of the record runs. An Any of another kind gives the shared empty
/// container. A record must have no data and nothing virtual but its destructor.
template <class Record, class Stored>
auto& recordCast(Stored& stored) {
  constexpr bool isDict = std::is_base_of_v<AnyDict, Record>;
  using Container = std::conditional_t<isDict, AnyDict, AnyVector>;
  static_assert(std::is_base_of_v<Container, Record>, "a record derives from AnyDict or AnyVector");
  static_assert(sizeof(Record) == sizeof(Container), "a record adds no data");

  if constexpr (!std::is_same_v<std::remove_const_t<Stored>, Any>) {
    using Base = std::conditional_t<std::is_const_v<Stored>, const Container, Container>;
    using View = std::conditional_t<std::is_const_v<Stored>, const Record, Record>;
    Base& container = stored;
    return static_cast<View&>(container);
  } else if constexpr (isDict) {
    return recordCast<Record>(stored.asDict());
  } else {
    return recordCast<Record>(stored.asVector());
  }
}
