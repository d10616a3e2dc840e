#pragma once

#include <cstdint>
#include <utility>

#include "core/base/export.h"
#include "core/value/any_dict.h"
#include "core/value/record.h"

/// What a user-data packet belongs to.
enum OvUserDataType : int {
  OV_USER_DATA_FRAME = 1,
  OV_USER_DATA_GOP = 2,  ///< The group of pictures that starts at the frame.
};

/// The user-data packets that travel with a video frame: opaque byte strings, each with a word of flags.
/// Any other type than those of OvUserDataType raises an assertion.
class OV_API OvUserData : public OvRecord<OvUserData, AnyDict> {
 public:
  OvUserData();
  OvUserData(const OvUserData& other);
  /// A dictionary without the packet lists counts as having no packets.
  explicit OvUserData(const AnyDict& dict);
  OvUserData& operator=(const OvUserData& other) = default;
  ~OvUserData() override;

  /// Copies the bytes. OV_ERR_INVALID_ARG for a negative size.
  int addDataPacket(int size, const unsigned char* data, int flags = 0, OvUserDataType type = OV_USER_DATA_FRAME);
  int nrDataPackets(OvUserDataType type = OV_USER_DATA_FRAME) const;
  /// -1 when there is no such packet.
  int dataPacketSize(int index, OvUserDataType type = OV_USER_DATA_FRAME) const;
  /// The packet's bytes, valid until the record changes; null, with a size of 0, for an empty or missing packet.
  /// `flags` may be null.
  const unsigned char* userDataPacket(int* size, int* flags, int index, OvUserDataType type = OV_USER_DATA_FRAME) const;
  void removeData(OvUserDataType type = OV_USER_DATA_FRAME);

 protected:
  /// The entries as they are, for the library's stored copies, which frames carry.
  OvUserData(RecordContents contents, AnyDict entries) : OvRecord(contents, std::move(entries)) {}

  AnyVector& _data(OvUserDataType type);
  const AnyVector& _data(OvUserDataType type) const;
  AnyVector& _flags(OvUserDataType type);
  const AnyVector& _flags(OvUserDataType type) const;
};

/// What the filter "userdata" tells its callback about a frame.
struct OvUserDataCbStruct {
  int64_t frameNumber = 0;
  uint8_t reserved[136] = {};
};
static_assert(sizeof(OvUserDataCbStruct) == 144);

/// Runs on the job's thread, for each frame in turn. What it leaves in `userData` goes on with the frame.
using OvUserDataCallback = void (*)(void* context, const OvUserDataCbStruct& info, OvUserData& userData);
