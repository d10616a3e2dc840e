#pragma once

#include <memory>
#include <type_traits>

#include "core/codec/codec.h"
#include "core/codec/registry.h"

struct CodecDeleter {
  void operator()(OvCodec* codec) const { OvCodec::destroy(codec); }
};

/// Owns a codec.
template <class Interface = OvCodec>
using CodecPtr = std::unique_ptr<Interface, CodecDeleter>;

/// The codec as `Interface`; null when the codec is null or of another kind.
template <class Interface>
Interface* codecCast(OvCodec* codec) {
  if constexpr (std::is_same_v<Interface, OvCodec>) {
    // Every codec is one, and the base answers to no interface id.
    return codec;
  } else {
    // The id alone cannot tell a processing pipe from a filter.
    return codec && codec->getInterface(Interface::OV_INTERFACE_ID) ? dynamic_cast<Interface*>(codec) : nullptr;
  }
}

/// Takes the codec over as `Interface`. One of another kind is destroyed, and null returned.
template <class Interface>
CodecPtr<Interface> adoptCodec(OvCodec* codec) {
  CodecPtr<> owner(codec);
  CodecPtr<Interface> result(codecCast<Interface>(codec));
  if (result) owner.release();
  return result;
}

/// A new, initialised codec of the module `name`; null when there is none or it is no `Interface`.
template <class Interface>
CodecPtr<Interface> createCodec(const char* name) {
  return adoptCodec<Interface>(ov_registry()->newCodec(name));
}
