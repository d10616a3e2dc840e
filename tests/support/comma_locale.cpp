#include "tests/support/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/files.h"

CommaLocale::CommaLocale() {
  // No such locale can be counted on to be installed, so compile one.
  const TempDir dir;
  const std::string source = dir.write("source",
                                       "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\n"
                                       "END LC_NUMERIC\n");
  const std::string command = "localedef -c -i '" + source + "' '" + dir / "comma" + "' 2>/dev/null";
  // It complains of the missing categories, and writes this one all the same.
  [[maybe_unused]] const int status = std::system(command.c_str());
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool loaded = std::setlocale(LC_NUMERIC, "comma") != nullptr;
  unsetenv("LOCPATH");
  if (!loaded || *std::localeconv()->decimal_point != ',') throw std::runtime_error("cannot make a comma locale");
}

CommaLocale::~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
