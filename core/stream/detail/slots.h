#pragma once

// Makes `bufstream` records whose slots call the members of a state object.

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "core/base/status.h"
#include "core/stream/bufstream.h"

template <class State>
State* stateOf(bufstream* stream) {
  return static_cast<State*>(stream->priv);
}

/// A slot that calls `member`, or answers `whenClosed` once the state is gone.
template <class State, auto member, int whenClosed = 0, class Result, class... Args>
Result callState(bufstream* stream, Args... args) {
  if (State* state = stateOf<State>(stream)) return (state->*member)(args...);
  if constexpr (whenClosed == 0) {
    return {};
  } else {
    return whenClosed;
  }
}

/// A record with a slot for each of the members that State has, but for `close` and `release`.
template <class State>
bufstream recordOver(State* state, uint32_t flags = 0) {
  bufstream record{};
  if constexpr (requires { &State::request; }) {
    record.usable = callState<State, &State::usable>;
    record.request = callState<State, &State::request>;
    record.confirm = callState<State, &State::confirm>;
    record.copybytes = callState<State, &State::copybytes>;
    record.chunk_size = callState<State, &State::chunk_size>;
  }
  if constexpr (requires { &State::split; }) record.split = callState<State, &State::split, OV_ERR_FAILED>;
  record.auxinfo = callState<State, &State::auxinfo, OV_ERR_FAILED>;
  record.flags = flags;
  record.priv = state;
  return record;
}

/// The slot that frees a record's state.
enum class FreedBy { Close, Release };

/// A record that owns a State, set up by its `open(args...)`; null when that fails or memory runs out.
template <class State, FreedBy freedBy = FreedBy::Close, class... Args>
bufstream* newRecord(uint32_t flags, Args&&... args) try {
  auto record = std::make_unique<bufstream>();
  auto state = std::make_unique<State>();
  if (!state->open(std::forward<Args>(args)...)) return nullptr;

  *record = recordOver(state.release(), flags);
  record->close = [](bufstream* stream, int32_t abort) {
    if (!stream->priv) return;
    stateOf<State>(stream)->close(abort != 0);
    if (freedBy == FreedBy::Close) delete static_cast<State*>(std::exchange(stream->priv, nullptr));
  };
  record->release = [](bufstream* stream) {
    stream->close(stream, 0);
    delete stateOf<State>(stream);
    delete stream;
  };
  return record.release();
} catch (const std::bad_alloc&) {
  return nullptr;
}

/// A copy of the record that came with a command, which may lie at any alignment; nothing unless it has exactly the
/// size of a T.
template <class T>
std::optional<T> readInfo(const void* info, uint32_t size) {
  if (!info || size != sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, info, sizeof value);
  return value;
}

/// Answers a query whose room has exactly the size of the value. Returns 0 either way.
template <class T>
int32_t answerInfo(void* info, uint32_t size, T value) {
  if (info && size == sizeof value) std::memcpy(info, &value, sizeof value);
  return OV_OK;
}
