#include "core/base/num.h"

#include <cryptopp/des.h>
#include <cryptopp/osrng.h>

#include <climits>
#include <mutex>

#include "core/base/status.h"

int OvNum::ratio(double value, int& num, int& den, int maxDen, double eps) {
  // Stored aspect ratios depend on this very search; continued fractions would find other ones.
  for (int d = 1; d < maxDen; ++d) {
    const double scaled = d * value;
    if (!(std::fabs(scaled) < INT_MAX)) break;
    for (const int n : {int(scaled + 0.5), int(scaled), int(scaled + 1)}) {
      if (equ(n, scaled, eps)) {
        num = n;
        den = d;
        return OV_OK;
      }
    }
  }
  num = den = -1;
  return OV_ERR_FAILED;
}

void OvNum::randBytes(unsigned char* buffer, int size) {
  if (size <= 0) return;
  static CryptoPP::AutoSeededX917RNG<CryptoPP::DES_EDE3> generator;
  static std::mutex generatorLock;
  const std::scoped_lock lock(generatorLock);
  generator.GenerateBlock(buffer, size);
}
