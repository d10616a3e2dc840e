/*
 * Keeps user-data packets inside a dictionary record, as two parallel lists for each type: the
 * bytes and the flags. The entry at one index in both lists describes one packet, so adding and
 * removing touch both. Mutable access creates a missing list, while const access only looks it up.
 */
#include "core/media/user_data.h"

#include "core/base/exception.h"
#include "core/base/status.h"

namespace {

struct LevelKeys {
  const char* data;
  const char* flags;
};

LevelKeys keysOf(OvUserDataType type) {
  if (type == OV_USER_DATA_FRAME) return {"__frame_data__", "__frame_data_flags__"};
  OV_ASSERT(type == OV_USER_DATA_GOP);
  return {"__gop_data__", "__gop_data_flags__"};
}

}  // namespace

// `removeData` reaches the lists through `ensureVector`, so a new record holds four empty lists
// rather than none.
OvUserData::OvUserData() : OvUserData(AnyDict()) {
  removeData(OV_USER_DATA_FRAME);
  removeData(OV_USER_DATA_GOP);
}

// Goes through the dictionary constructor, which sets the class name and version again on the
// copy.
OvUserData::OvUserData(const OvUserData& other) : OvUserData(static_cast<const AnyDict&>(other)) {}

OvUserData::OvUserData(const AnyDict& dict) : OvRecord(dict) {
  set("__class__", "UserData");
  set("__version__", "2.1");
}

OvUserData::~OvUserData() = default;

int OvUserData::addDataPacket(int size, const unsigned char* data, int flags, OvUserDataType type) {
  if (size < 0) return OV_ERR_INVALID_ARG;
  AnyVector& packets = _data(type);
  // Keeps the lists in step even when they came from a damaged dictionary.
  _flags(type).resize(packets.size());
  // A Generic of size 0 would keep the caller's pointer.
  packets.append(Any(static_cast<const void*>(size > 0 ? data : nullptr), size));
  _flags(type).append(flags);
  return OV_OK;
}

int OvUserData::nrDataPackets(OvUserDataType type) const { return _data(type).size(); }

int OvUserData::dataPacketSize(int index, OvUserDataType type) const {
  const Any& packet = _data(type)[index];
  // An empty packet gives 0, which tells it from a missing one.
  return packet.isNull() ? -1 : static_cast<int>(packet.asBytes().size());
}

const unsigned char* OvUserData::userDataPacket(int* size, int* flags, int index, OvUserDataType type) const {
  const Any& packet = _data(type)[index];
  const auto bytes = packet.asBytes();
  if (size) *size = static_cast<int>(bytes.size());
  // For a missing packet `*flags` keeps the caller's value, while `*size` becomes 0.
  if (flags && !packet.isNull()) *flags = _flags(type)[index].asInt32();
  return bytes.empty() ? nullptr : bytes.data();
}

void OvUserData::removeData(OvUserDataType type) {
  _data(type).clear();
  _flags(type).clear();
}

AnyVector& OvUserData::_data(OvUserDataType type) { return ensureVector(keysOf(type).data); }

const AnyVector& OvUserData::_data(OvUserDataType type) const { return getVector(keysOf(type).data); }

AnyVector& OvUserData::_flags(OvUserDataType type) { return ensureVector(keysOf(type).flags); }

const AnyVector& OvUserData::_flags(OvUserDataType type) const { return getVector(keysOf(type).flags); }
