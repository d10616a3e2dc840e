// Plug-ins are built apart from the library: a field that moves would be misread without a word.

#include "core/stream/auxinfo_records.h"

#include <cstddef>

// Works just inside CHECK_LAYOUT, whose lambda declares the `Record` alias that is named here.
#define AT(field, offset) (offsetof(Record, field) == (offset))
// The lambda gives each check a scope of its own, so the alias can be declared again for the next
// type. It runs at compile time, and a mismatch stops the build. The `offsets` argument is a chain
// of AT terms joined by &&. The first field is left out of the chains, because a standard-layout
// struct has it at offset 0.
#define CHECK_LAYOUT(Type, size, offsets)       \
  static_assert([] {                            \
    using Record = Type;                        \
    return sizeof(Record) == (size) && offsets; \
  }())

CHECK_LAYOUT(OvAuxVideoUnit, 32,
             AT(pictureType, 4) && AT(flags, 6) && AT(svcdOffset, 8) && AT(pictureHeaderOffset, 10) &&
                 AT(firstFrameOffset, 12) && AT(dts, 16) && AT(pts, 24));
// `length` ends at 4, and the compiler pads to 8 to align `pts`. A target that aligns int64_t to 4
// would fail here.
CHECK_LAYOUT(OvAuxAudioUnit, 16, AT(pts, 8));
CHECK_LAYOUT(OvAuxVideoUnitStart, 16, AT(timecodeFrame, 4) && AT(timeStampFrame, 8) && AT(flags, 12));
CHECK_LAYOUT(OvAuxVideoUnitInfo, 32,
             AT(numInSector, 8) && AT(frameType, 9) && AT(temporalReference, 10) && AT(forwardReference, 12) &&
                 AT(codingOrder, 16) && AT(displayOrder, 20) && AT(pts, 24));
// The struct is packed: `pts` follows directly at 8 + 4 = 12 and the size is 12 + 8 = 20. With
// natural 8-byte alignment they would be 16 and 24.
CHECK_LAYOUT(OvAuxAudioUnitInfo, 20, AT(numInSector, 8) && AT(pts, 12));
CHECK_LAYOUT(OvAuxPictureHeader, 24,
             AT(temporalReference, 4) && AT(repeatFirstField, 8) && AT(vbvDelay, 12) && AT(topFieldFirst, 16) &&
                 AT(progressiveFrame, 20));
CHECK_LAYOUT(OvAuxSequenceHeader, 24,
             AT(frameRateCode, 4) && AT(bitRate, 8) && AT(maxBitRate, 12) && AT(pulldownFlag, 16) &&
                 AT(vbvBufferSize, 20));
CHECK_LAYOUT(OvAuxGopHeader, 20, AT(maxGovuLength, 4) && AT(reorderingDelay, 8) && AT(idrFrequency, 12) && AT(idr, 16));
CHECK_LAYOUT(OvAuxUserData, 2, AT(size, 1));
CHECK_LAYOUT(OvAuxAudioHeader, 48,
             AT(layer, 4) && AT(errorProtection, 8) && AT(bitrateIndex, 12) && AT(samplingFrequency, 16) &&
                 AT(padding, 20) && AT(extension, 24) && AT(mode, 28) && AT(modeExtension, 32) && AT(copyright, 36) &&
                 AT(original, 40) && AT(emphasis, 44));
// Five 4-byte fields end at 20, and the 80 reserved bytes bring the last field to 100.
CHECK_LAYOUT(OvAuxVideoStreamInfo, 104,
             AT(length, 4) && AT(programStreamFlag, 8) && AT(streamId, 12) && AT(pid, 16) && AT(reserved, 20) &&
                 AT(sequenceHeaderLength, 100));
// The two reserved arrays fix the later fields: 28 + 80 = 108 for `audioHeaderLength`, 112 + 84 =
// 196 for `privateHeaderLength`.
CHECK_LAYOUT(OvAuxAudioStreamInfo, 200,
             AT(length, 4) && AT(programStreamFlag, 8) && AT(streamId, 12) && AT(substreamId, 16) && AT(pid, 20) &&
                 AT(audioType, 24) && AT(reserved1, 28) && AT(audioHeaderLength, 108) && AT(reserved2, 112) &&
                 AT(privateHeaderLength, 196));
CHECK_LAYOUT(OvAuxWmaStreamInfo, 40,
             AT(bitsPerSample, 4) && AT(officialBitrate, 8) && AT(channels, 12) && AT(averageBytesPerSecond, 16) &&
                 AT(samplesPerBlock, 20) && AT(superBlockAlign, 24) && AT(encodeOptions, 28) && AT(blockAlign, 32) &&
                 AT(duration, 36));
CHECK_LAYOUT(OvAuxWmvStreamInfo, 28,
             AT(height, 4) && AT(aspectX, 8) && AT(aspectY, 12) && AT(frameRateNum, 16) && AT(frameRateDenom, 20) &&
                 AT(headerSize, 24));
CHECK_LAYOUT(OvAuxDdStreamInfo, 40,
             AT(bitsPerSample, 4) && AT(channels, 8) && AT(averageBytesPerSecond, 12) && AT(samplesPerBlock, 16) &&
                 AT(fscod, 20) && AT(bsid, 24) && AT(frmsizcod, 28) && AT(bsmod, 32) && AT(acmod, 36));
// Three single bytes end at 35, so one byte of padding precedes `flags`. `naluLength` takes one
// byte at 48, and the tail is padded to 56, a multiple of 8.
CHECK_LAYOUT(OvAuxVideoFormat, 56,
             AT(level, 2) && AT(averageBitrate, 4) && AT(averageTimePerFrame, 8) && AT(width, 16) && AT(height, 20) &&
                 AT(pictureAspectX, 24) && AT(pictureAspectY, 28) && AT(isVbr, 32) && AT(passNumber, 33) &&
                 AT(passType, 34) && AT(flags, 36) && AT(statedTimePerFrame, 40) && AT(naluLength, 48));
// Holds for 8-byte pointers only: `videoFormat` starts at 8 and ends at 16.
CHECK_LAYOUT(OvAuxStreamFormat, 16, AT(mediaType, 4) && AT(videoFormat, 8));
CHECK_LAYOUT(OvAuxTimeStamp, 24, AT(stop, 8) && AT(flags, 16) && AT(mode, 20));
CHECK_LAYOUT(OvAuxTimecodeBreak, 12, AT(timecode, 4) && AT(dropFrame, 8));
// Padding follows `timestampValid` (22 to 24) and `sysClockValid` (33 to 40). A record that ends
// right after `sysClockValid` is thus 33 bytes long, and its size has to be checked before
// `sysClock` is read.
CHECK_LAYOUT(OvAuxSampleInfo, 48,
             AT(stop, 8) && AT(size, 16) && AT(sampleStart, 20) && AT(timestampValid, 21) && AT(absoluteOffset, 24) &&
                 AT(sysClockValid, 32) && AT(sysClock, 40));
// Three 4-byte counters end at 12 and are padded to 16; fifteen doubles follow, which gives 16 +
// 15 * 8 = 136.
CHECK_LAYOUT(OvAuxStatistics, 136,
             AT(framesEncoded, 4) && AT(elapsedMs, 8) && AT(summarySize, 16) && AT(averageBitrate, 24) &&
                 AT(averageSpeed, 32) && AT(psnrY, 40) && AT(psnrU, 48) && AT(psnrV, 56) && AT(psnrA, 64) &&
                 AT(overallPsnrY, 72) && AT(overallPsnrU, 80) && AT(overallPsnrV, 88) && AT(overallPsnrA, 96) &&
                 AT(minQp, 104) && AT(maxQp, 112) && AT(averageQp, 120) && AT(overallAverageQp, 128));
CHECK_LAYOUT(OvAuxCpbFullness, 20,
             AT(finalFullness, 4) && AT(removalDelay, 8) && AT(fullnessUnits, 12) && AT(bufferSizeBits, 16));
// The three counters end at 20, so four bytes of padding come before `videoPts`.
CHECK_LAYOUT(OvAuxMuxStatistics, 48,
             AT(computedMuxRate, 8) && AT(queuedVideoUnits, 12) && AT(queuedAudioUnits, 16) && AT(videoPts, 24) &&
                 AT(audioPts, 32) && AT(videoUnderflows, 40) && AT(audioUnderflows, 44));
// Packed, with an 8-byte pointer: 8 + 8 + 4 = 20. Without packing the tail would be padded to 24.
CHECK_LAYOUT(OvAuxPatch, 20, AT(bytes, 8) && AT(size, 16));
CHECK_LAYOUT(OvAuxFileRange, 24, AT(size, 8) && AT(reserved, 16));
// Three ranges of 24 bytes each, so a change to OvAuxFileRange breaks this check too.
CHECK_LAYOUT(OvAuxBlockMove, 72, AT(block, 24) && AT(region, 48));
CHECK_LAYOUT(OvAuxWriteTrace, 12, AT(asked, 4) && AT(result, 8));
CHECK_LAYOUT(OvAuxNavPack, 12, AT(duration, 4) && AT(flags, 8));
CHECK_LAYOUT(OvAuxSyncValue, 8, AT(value, 4));
