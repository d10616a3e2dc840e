/*
 * Copies each frame to the work frame for the next filter and writes the input's bytes to a file
 * that is held open between onOpen and onClose. In preview mode no file is opened and nothing is
 * written.
 */
#include "builtin/module_factories.h"
#include "builtin/video/param_set_filter.h"
#include "core/base/detail/output_file.h"
#include "core/base/exception.h"
#include "core/base/log_buffer.h"

namespace {

// Hands frames on unchanged, and appends the whole buffer of each to a file.
class DumpRaw final : public ParamSetFilter {
 public:
  DumpRaw() {
    _params.bind("filename", _filename).describe({Any::Type::String, OV_GUI_FILESELECT_SAVE, "Raw filename"});
    _params.bind("_previewMode", _preview);
    offerParamSet();
  }

  int writeFrame(OvFrame* frame) override {
    OV_ASSERT(frame);
    if (const int status = _work.copy(*frame)) return status;
    // The conditions run left to right, so a write is tried only outside preview and with an open
    // file; only a failed write gives an error.
    return _preview || !_file.isOpen() || _file.write(frame->plane(), frame->total_bytes()) ? OV_OK : _failToWrite();
  }

 private:
  int onOpen() override {
    if (_preview || _file.open(_filename)) return OV_OK;
    ov_log()->error("Raw dumper, failed to open %s, exiting.", _filename.utf8().c_str());
    return OV_ERR_FILE_WRITE;
  }

  // Without an open file, as after a preview, there is nothing to close and the result is OK.
  int onClose() override { return !_file.isOpen() || _file.close() ? OV_OK : _failToWrite(); }

  int _failToWrite() const {
    ov_log()->error("[rawdump] fail to write to %s.", _filename.utf8().c_str());
    return OV_ERR_FILE_WRITE;
  }

  Any _filename = "set me";
  bool _preview = false;
  OutputFile _file;
};

}  // namespace

OvCodec* createRawDump() { return new DumpRaw; }
