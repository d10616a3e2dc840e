#pragma once

/// While it lives the process writes one half as "0,5", as it does in a host that has set a continental locale.
class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
};
