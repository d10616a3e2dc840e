#pragma once

class OvCodec;

// The factory of each built-in module, defined beside its codec class, which no other file sees. The caller owns the
// result. Each has one row in module_table.cpp.

// input/
OvCodec* createRawDecoder();
OvCodec* createWavDecoder();
OvCodec* createSccImporter();
OvCodec* createSubtitleImporter();
OvCodec* createTestGenerator();
OvCodec* createDciImporter();
OvCodec* createP2Importer();
OvCodec* createMultiViewImporter();
OvCodec* createAudioMixImporter();

// output/
OvCodec* createEncodePipe();
OvCodec* createFileSink();
OvCodec* createNullSink();
OvCodec* createMemorySink();
OvCodec* createRawVideoEncoder();
OvCodec* createRawAudioEncoder();
OvCodec* createDummyAudioEncoder();
OvCodec* createRawMuxer();
OvCodec* createNullMuxer();
OvCodec* createAviMuxer();
OvCodec* createMemoryMuxer();

// video/
OvCodec* createVideoPipe();
OvCodec* createMultiViewPipe();
OvCodec* createFramerateConverter();
OvCodec* createTimecodeWriter();
OvCodec* createSubtitleWriter();
OvCodec* createFlipper();
OvCodec* createDeinterlacer();
OvCodec* createLogo();
OvCodec* createBobber();
OvCodec* createCropper();
OvCodec* createRawDump();
OvCodec* createBrightness();
OvCodec* createAnimatedLogo();
OvCodec* createUserDataFilter();
OvCodec* createVideoFade();
OvCodec* createRotate();

// audio/
OvCodec* createAudioPipe();
OvCodec* createFormatConverter();
OvCodec* createChannelConverter();
OvCodec* createSamplerateConverter();
OvCodec* createVolume();
OvCodec* createNormalizer();
OvCodec* createDynamics();
OvCodec* createDelay();
OvCodec* createAudioLevel();
OvCodec* createPanning();

// pixconv/, beside the engine that it wraps
OvCodec* createScaler();
