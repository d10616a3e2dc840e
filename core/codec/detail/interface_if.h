#pragma once

/// What getInterface answers for a class with one interface: the codec as `Interface` for its id, else null.
template <class Interface>
void* interfaceIf(const Interface* codec, int id) {
  return id == Interface::OV_INTERFACE_ID ? const_cast<Interface*>(codec) : nullptr;
}
