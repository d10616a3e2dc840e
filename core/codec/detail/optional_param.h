#pragma once

#include "core/base/exception.h"
#include "core/codec/codec.h"

/// Runs a call that sets or reads parameters and returns its status, or `whenRejected` if it throws OvParamException.
template <class Call>
int catchParamException(Call&& call, int whenRejected = OV_ERR_INVALID_PARAM) {
  try {
    return call();
  } catch (const OvParamException&) {
    return whenRejected;
  }
}

/// setParam that reports a rejection as OV_ERR_INVALID_PARAM, whether or not exceptions are enabled.
inline int trySetParam(OvCodec& codec, const char* name, const Any& value) {
  return catchParamException([&] { return codec.setParam(name, value); });
}

/// setParam for a name that the codec need not know: a rejection is OV_OK, any other failure is returned.
inline int setOptionalParam(OvCodec& codec, const char* name, const Any& value) {
  const int status = trySetParam(codec, name, value);
  return status == OV_ERR_INVALID_PARAM ? OV_OK : status;
}
