#pragma once

#include <cstdint>
#include <memory>

#include "core/base/export.h"
#include "core/media/frame.h"
#include "core/media/split_stream.h"

class OvColorConverter;

/// Writes every video unit to a file of its own: "clip.264" gives "clip#0.264", "clip#1.264" and so on.
///
/// Its parameters, besides those of the FIFO, which must hold a whole unit:
/// - "outfilename": the name from which the others are made.
/// - "split": an Int32 0 writes that one file instead.
/// - "nrDigits": the least number of digits in a name.
/// - "png": each unit is a raw frame of "FOURCC", "width" and "height", and is saved as a PNG image. It must be smaller
///   than "chunk".
class OV_API OvBsSplitVideo : public OvBsSplitBase {
 public:
  explicit OvBsSplitVideo(OvCodec* owner = nullptr);
  ~OvBsSplitVideo() override;

  using OvBufStream::init;
  /// OV_ERR_FAILED when the one file cannot be created.
  int init(const AnyDict& params) override;
  void destroy(int abort) override;

  int registerObserver(OvAuxInfoObserver* observer) override;
  int unregisterObserver(OvAuxInfoObserver* observer) override;
  int unregisterAllObservers() override;
  TPtrList<OvAuxInfoObserver>* observers() override { return &_observers; }

  void cbAuxinfo(unsigned int param, unsigned int id, void* info, unsigned int size) override;

 private:
  bool _writeUnit(const Any& name, uint32_t length);
  bool _writeImage(const Any& name, uint32_t length);
  bool _saveImage(const Any& name, uint8_t* pixels, uint32_t length);

  int _nextNumber = 0;
  int _digits = 0;
  bool _images = false;
  uint32_t _fourcc = 0;
  int _width = 0;
  int _height = 0;
  std::unique_ptr<OvColorConverter> _converter;
  OvFrame _converted;
};
