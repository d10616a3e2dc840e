/*
 * Checks that packets of user data are stored per level, as copies with their flags, in the order
 * they were added. The two helpers turn the pointer and size interface into strings, so that a
 * test can compare a packet and its flags in one step.
 */
#include "core/media/user_data.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/exception.h"

namespace {

// The string dies when this returns, so later reads work only because addDataPacket copies the
// bytes.
void add(OvUserData& data, std::string packet, int flags, OvUserDataType type) {
  data.addDataPacket(packet.size(), reinterpret_cast<const unsigned char*>(packet.data()), flags, type);
}

// The flags start at -1 and keep that value when there is no packet; a stored empty packet also
// has a null pointer, but reports its own flags.
std::pair<std::string, int> packetOf(const OvUserData& data, int index, OvUserDataType type) {
  int size = -1;
  int flags = -1;
  const unsigned char* bytes = data.userDataPacket(&size, &flags, index, type);
  EXPECT_EQ(bytes == nullptr, size == 0);
  return {std::string(bytes, bytes + size), flags};
}

TEST(UserData, EachLevelKeepsItsOwnCopiesInOrder) {
  OvUserData original;
  EXPECT_EQ(original.size(), 6);
  add(original, "first", 1, OV_USER_DATA_GOP);
  add(original, "frame", 2, OV_USER_DATA_FRAME);
  add(original, "", 3, OV_USER_DATA_GOP);
  OvUserData data = original;
  // Each object loses a different level, so a list shared by the two would show up as a missing
  // packet.
  original.removeData(OV_USER_DATA_GOP);
  data.removeData(OV_USER_DATA_FRAME);

  EXPECT_EQ(data.nrDataPackets(OV_USER_DATA_GOP), 2);
  EXPECT_EQ(packetOf(data, 0, OV_USER_DATA_GOP), std::pair(std::string("first"), 1));
  EXPECT_EQ(packetOf(data, 1, OV_USER_DATA_GOP), std::pair(std::string(), 3));
  EXPECT_EQ(data["__gop_data__"].asVector()[1].asGeneric(), nullptr);
  EXPECT_EQ(packetOf(data, 0, OV_USER_DATA_FRAME), std::pair(std::string(), -1));
  EXPECT_EQ(data.dataPacketSize(0, OV_USER_DATA_GOP), 5);
  EXPECT_EQ(data.dataPacketSize(2, OV_USER_DATA_GOP), -1);
  EXPECT_THROW(data.nrDataPackets(static_cast<OvUserDataType>(3)), OvAssertFailure);
}

TEST(UserData, ADictionaryWithoutListsIsEmptyUntilTheFirstPacket) {
  OvUserData data(AnyDict("__version__", "1.0"));
  EXPECT_EQ(data, AnyDict("__class__", "UserData", "__version__", "2.1"));
  EXPECT_EQ(data.nrDataPackets(OV_USER_DATA_FRAME), 0);
  add(data, "x", 9, OV_USER_DATA_FRAME);
  EXPECT_EQ(packetOf(data, 0, OV_USER_DATA_FRAME), std::pair(std::string("x"), 9));
}

}  // namespace
